// The health checks, the index repair and the rebuild, on damage made in the test: an index
// pointed at another column (only the index is wrong), and a table's leaf page overwritten (one
// row lost for good).
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backups/damage_support.h"
#include "app/setup.h"
#include "app/shared_state.h"
#include "commands/backup/backup_commands.h"
#include "common/file_io.h"
#include "db/database.h"
#include "services/backup/database_health_service.h"
#include "services/ledger/ledger_service.h"
#include "services/backup/sqlite_steps.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;

TEST(HealthMessages, CountAsIndexOnlyWhenEveryLineNamesAnIndexPhrase) {
  struct Case {
    std::vector<std::string> messages;
    bool index_only;
  };
  const std::vector<Case> cases = {
      {{"row 3 missing from index idx_a", "wrong # of entries in index idx_a"}, true},
      {{"row 3 missing from index idx_a", "wrong # of entries in index idx_a",
        "Tree 5 page 9 cell 2: invalid page number 400"},
       false},
      {{"NON-UNIQUE ENTRY IN INDEX idx_b"}, true},
      {{"Index idx_c: Entry Out Of Order"}, true},
      {{"*** in database main ***\nPage 7 is never used"}, false},
      {{"ok."}, false},
      {{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(backup::only_index_damage(c.messages), c.index_only) << ::testing::PrintToString(c.messages);
}

TEST(HealthMessages, ACheckThatCannotRunIsItsOneMessage) {
  test::TempDir dir;
  std::ofstream(dir / "export.json") << R"({"customers": []})" << std::string(600, ' ');
  backup::OwnConnection conn;
  ASSERT_FALSE(backup::open_own(dir / "export.json", false, conn));
  const auto report = backup::run_health_check(conn.handle, "PRAGMA quick_check", "quick");
  EXPECT_FALSE(report.ok);
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_EQ(report.messages[0], "file is not a database");
  EXPECT_FALSE(report.repairable_by_reindex);
  EXPECT_EQ(report.depth, "quick");
}

class DamagedCompany : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(company);
    auto db = test::fresh_company(company);
    // Rows one to a page: each note fills most of a page by itself.
    test::exec_sql(*db,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                   "INSERT INTO customers (company_name, email, notes) "
                   "SELECT 'Customer ' || i, 'c' || i || '@example.test', "
                   "printf('ROW-%06d-', i) || hex(zeroblob(1500)) FROM n");
    page_size = static_cast<std::size_t>(test::query_int(*db, "PRAGMA page_size"));
    marked_id = test::query_int(*db, "SELECT id FROM customers WHERE notes LIKE 'ROW-000042-%'");
    customers = test::query_int(*db, "SELECT COUNT(*) FROM customers");
  }
  void TearDown() override { file_io::set_own_data(saved_own); }

  // Opens the company as the program does and registers its commands.
  void open() {
    auto opened = db::Database::open(file());
    ASSERT_TRUE(opened) << opened.error().message;
    db = std::shared_ptr<db::Database>(std::move(*opened));
    states.manage(db);
    states.manage(std::make_shared<app::CompanyDir>(company));
    register_backup_commands(table);
    table.freeze();
  }
  fs::path file() const { return company / "accounting.db"; }
  json ok(std::string_view name, json args = json::object()) {
    return test::call_ok(table, states, name, std::move(args));
  }

  test::TempDir dir;
  const fs::path company = dir / "0b6f3c52-0c1e-4d4a-9a51-3f0f6c1d2e01";
  std::size_t page_size = 0;
  std::int64_t marked_id = 0;
  std::int64_t customers = 0;
  std::shared_ptr<db::Database> db;
  app::StateRegistry states;
  app::CommandTable table;
  std::vector<fs::path> saved_own = file_io::own_data();
};

TEST_F(DamagedCompany, ASoundFileIsOkAtBothDepthsAndARepairChangesNothing) {
  open();
  test::exec_sql(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
  const auto before = test::file_bytes(file());
  const auto log_before = test::file_bytes(file().string() + "-wal");
  for (const char* command : {"quick_database_health", "full_database_health", "repair_database_indexes"}) {
    const json report = ok(command);
    EXPECT_EQ(test::keys_of(report), (std::vector<std::string>{"ok", "messages", "repairable_by_reindex", "depth"}));
    EXPECT_EQ(report["ok"], true) << command;
    EXPECT_TRUE(report["messages"].empty()) << command;
    EXPECT_EQ(report["repairable_by_reindex"], false) << command;
    EXPECT_EQ(report["depth"], std::string(command).starts_with("quick") ? "quick" : "full");
    if (std::string_view(command) != "repair_database_indexes") {
      EXPECT_EQ(test::file_bytes(file()), before) << command;
      EXPECT_EQ(test::file_bytes(file().string() + "-wal"), log_before) << command;
    }
  }
}

TEST_F(DamagedCompany, AnIndexPointedAtAnotherColumnIsFoundAndReindexClearsIt) {
  test::sql_on_file(file(),
                    "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX "
                    "idx_customers_email ON customers (company_name)' WHERE name = 'idx_customers_email'");
  open();
  const json full = ok("full_database_health");
  EXPECT_FALSE(full["ok"].get<bool>());
  EXPECT_TRUE(full["repairable_by_reindex"].get<bool>()) << full.dump();
  EXPECT_NE(full["messages"][0].get<std::string>().find("missing from index idx_customers_email"),
            std::string::npos) << full.dump();
  const auto rows_before = test::stored_rows(*db);

  const json repaired = ok("repair_database_indexes");
  EXPECT_TRUE(repaired["ok"].get<bool>()) << repaired.dump();
  EXPECT_EQ(repaired["depth"], "full");
  EXPECT_EQ(test::stored_rows(*db), rows_before);
  EXPECT_TRUE(ok("check_database_integrity").get<bool>());
}

// A check reads the whole file, which on large books takes seconds: it must not keep the
// company's own work waiting meanwhile, nor see anything else than it did on its own.
TEST_F(DamagedCompany, APostingGoesThroughWhileACheckIsReadingAndTheCheckFindsTheSameDamage) {
  test::sql_on_file(file(),
                    "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX "
                    "idx_customers_email ON customers (company_name)' WHERE name = 'idx_customers_email'");
  open();
  const auto entries_before = test::query_int(*db, "SELECT COUNT(*) FROM journal_entries");
  const auto account = [&](const char* number) {
    return test::query_int(*db, fmt::format("SELECT id FROM accounts WHERE account_number = '{}'", number));
  };
  models::JournalEntry e;
  e.entry_date = "2024-06-15";
  e.is_posted = true;
  e.lines.resize(2);
  e.lines[0].account_id = account("1010");
  e.lines[0].debit_amount = 12.5;
  e.lines[0].line_order = 1;
  e.lines[1].account_id = account("4000");
  e.lines[1].credit_amount = 12.5;
  e.lines[1].line_order = 2;

  for (const auto depth : {"quick", "full"}) {
    std::promise<void> reading, posted;
    auto reading_now = reading.get_future();
    auto posted_now = posted.get_future().share();
    backup::set_health_check_hold([&reading, posted_now] {
      reading.set_value();
      // Bounded, so that a check holding the company's lock fails the test instead of hanging it.
      (void)posted_now.wait_for(std::chrono::seconds(30));
    });
    auto check = std::async(std::launch::async, [&] {
      return std::string_view(depth) == "quick" ? backup::quick_database_health(*db)
                                                : backup::full_database_health(*db);
    });
    ASSERT_EQ(reading_now.wait_for(std::chrono::seconds(30)), std::future_status::ready) << depth;
    e.entry_number = std::string("HC-") + depth;
    auto posting = std::async(std::launch::async, [&] { return ledger_service::post(*db, e); });
    const bool went_through = posting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    posted.set_value();
    const auto report = check.get();
    backup::set_health_check_hold({});
    EXPECT_TRUE(went_through) << depth;
    EXPECT_TRUE(posting.get().has_value()) << depth;

    EXPECT_EQ(report.depth, depth);
    if (std::string_view(depth) == "full") {
      EXPECT_FALSE(report.ok);
      EXPECT_TRUE(report.repairable_by_reindex);
      ASSERT_FALSE(report.messages.empty());
      EXPECT_NE(report.messages[0].find("missing from index idx_customers_email"), std::string::npos)
          << report.messages[0];
    } else {
      // The quick check reads no index against its table, so this damage is not its to find.
      EXPECT_TRUE(report.ok) << ::testing::PrintToString(report.messages);
    }
  }
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM journal_entries"), entries_before + 2);
  EXPECT_TRUE(test::books_invariants(*db));
}

TEST_F(DamagedCompany, ARebuildSalvagesEveryRowButTheOneOnTheLostPage) {
  test::overwrite_page_holding(file(), "ROW-000042-", page_size);
  open();
  const json full = ok("full_database_health");
  EXPECT_FALSE(full["ok"].get<bool>());
  EXPECT_FALSE(full["repairable_by_reindex"].get<bool>()) << full.dump();
  const auto file_before = test::file_bytes(file());

  const fs::path out = dir / "rebuilt.db";
  const json report = ok("rebuild_database", {{"outPath", out.string()}});
  EXPECT_EQ(test::keys_of(report), (std::vector<std::string>{"path", "tables_copied", "rows_copied", "damaged",
                                                             "integrity_ok", "integrity_messages"}));
  EXPECT_EQ(report["path"], out.string());
  ASSERT_EQ(report["damaged"].size(), 1u) << report.dump();
  EXPECT_EQ(report["damaged"][0]["table"], "customers");
  EXPECT_EQ(report["damaged"][0]["rows_copied"], customers - 1);
  EXPECT_EQ(report["damaged"][0]["damaged_ranges"], json::array({"row " + std::to_string(marked_id)}));
  EXPECT_TRUE(report["integrity_ok"].get<bool>()) << report.dump();
  EXPECT_TRUE(report["integrity_messages"].empty());

  // The open file is as it was, with its foreign keys on and nothing left attached.
  EXPECT_EQ(test::file_bytes(file()), file_before);
  EXPECT_EQ(test::query_int(*db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM pragma_database_list WHERE name = 'rebuilt'"), 0);

  auto rebuilt = db::Database::open(out);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM customers"), customers - 1);
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM customers WHERE id = ?1", marked_id), 0);
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM customers WHERE notes LIKE 'ROW-%'"), customers - 1);
  EXPECT_EQ(test::query_text(**rebuilt, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM accounts"),
            test::query_int(*db, "SELECT COUNT(*) FROM accounts"));
  EXPECT_TRUE(test::books_invariants(**rebuilt));
}

// A table leaf made to hold fewer cells still reads as a sound page: every read of the table
// passes over the rows it gave up without an error, while the table's indexes still list them.
TEST_F(DamagedCompany, ARebuildReportsTheRowsALeafGaveUpWithoutAnError) {
  {
    auto books = db::Database::open(file());
    ASSERT_TRUE(books);
    test::exec_sql(**books,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                   "INSERT INTO vendors (company_name) SELECT printf('Supplier %03d', i) FROM n");
    test::exec_sql(**books, "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  // The table's leaf holding vendor 150 (its index leaves hold the name too) keeps six cells fewer.
  std::string bytes = test::file_bytes(file());
  std::size_t leaf = 0;
  for (auto at = bytes.find("Supplier 150"); at != std::string::npos; at = bytes.find("Supplier 150", at + 1))
    if (at / page_size > 0 && bytes[at / page_size * page_size] == '\x0D') leaf = at / page_size;
  ASSERT_GT(leaf, 0u);
  const std::size_t head = leaf * page_size;
  const int cells = (static_cast<unsigned char>(bytes[head + 3]) << 8) | static_cast<unsigned char>(bytes[head + 4]);
  ASSERT_GT(cells, 6);
  bytes[head + 3] = static_cast<char>((cells - 6) >> 8);
  bytes[head + 4] = static_cast<char>((cells - 6) & 0xff);
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
  open();
  ASSERT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM (SELECT id FROM vendors NOT INDEXED)"), 294);

  const fs::path out = dir / "rebuilt.db";
  const json report = ok("rebuild_database", {{"outPath", out.string()}});
  ASSERT_EQ(report["damaged"].size(), 1u) << report.dump();
  EXPECT_EQ(report["damaged"][0]["table"], "vendors");
  EXPECT_EQ(report["damaged"][0]["rows_copied"], 294);
  auto rebuilt = db::Database::open(out);
  ASSERT_TRUE(rebuilt);
  const std::string lost =
      test::query_text(**rebuilt,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "SELECT group_concat(i, ', ') FROM (SELECT i FROM n WHERE i NOT IN (SELECT id FROM vendors) "
                       "ORDER BY i)")
          .value_or("");
  const std::string text = report["damaged"][0]["damaged_ranges"][0].get<std::string>();
  EXPECT_TRUE(text.starts_with("6 of 300 rows could not be read (rows " + lost + ";")) << text;
  EXPECT_TRUE(report["integrity_ok"].get<bool>());
}

// Every table's rows but SQLite's own count of the numbers it handed out, which a rebuilt file
// keeps for every table of the schema.
std::string rows_but_the_sequence(db::Database& db) {
  std::string out, line;
  std::istringstream in(test::stored_rows(db));
  bool skipping = false;
  while (std::getline(in, line)) {
    const bool header = line.ends_with(':') && line.find('|') == std::string::npos;
    // The cash-basis days a rebuilt file was given are let go when it is opened, to be gathered
    // again (tests/reports/cash_basis_writes_test.cpp); the register's stamps name the schema
    // version of the file they were made in, and are made again for the rebuilt file's.
    if (header)
      skipping = line == "sqlite_sequence:" || line.starts_with("perf_cash_") || line == "perf_register_stamps:";
    if (!skipping) out += line + "\n";
  }
  return out;
}

TEST_F(DamagedCompany, ARebuildOfASoundFileCopiesEveryRowOfEverySharedTable) {
  open();
  // The last customer deleted: its id is not to be given out again by the rebuilt file.
  test::exec_sql(*db, "DELETE FROM customers WHERE id = (SELECT MAX(id) FROM customers)");
  const fs::path out = dir / "O'Brien's folder" / "rebuilt.db";
  fs::create_directories(out.parent_path());
  const json report = ok("rebuild_database", {{"outPath", out.string()}});
  EXPECT_TRUE(report["damaged"].empty()) << report.dump();
  EXPECT_TRUE(report["integrity_ok"].get<bool>());
  std::int64_t rows = 0;
  const auto tables = test::query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  // Every index is there again as the file stood when the rebuild ended (the program's open would
  // add missing ones back, so they are read before it opens the file).
  constexpr const char* kIndexes =
      "SELECT group_concat(name || ' ' || sql, char(10)) FROM "
      "(SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(out.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto first_text = [&](const char* sql) {
      sqlite3_stmt* st = nullptr;
      std::string text;
      if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
          sqlite3_column_text(st, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
      return text;
    };
    const std::string rebuilt_indexes = first_text(kIndexes);
    // Filled without its log, it is handed back in the log mode a company file has.
    const std::string journal_mode = first_text("PRAGMA journal_mode");
    sqlite3_close(raw);
    EXPECT_EQ(rebuilt_indexes, test::query_text(*db, kIndexes).value_or(""));
    EXPECT_NE(rebuilt_indexes.find("perf_"), std::string::npos);
    EXPECT_EQ(journal_mode, "wal");
    EXPECT_FALSE(fs::exists(out.string() + "-journal"));
  }
  auto rebuilt = db::Database::open(out);
  ASSERT_TRUE(rebuilt);
  {
    auto conn = db->lock();
    auto st = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    ASSERT_TRUE(st);
    while (*st->step()) {
      const std::string name = *st->get_text(0);
      const auto here = test::query_int(*db, "SELECT COUNT(*) FROM \"" + name + "\"");
      if (!name.starts_with("perf_cash_")) {
        EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM \"" + name + "\""), here) << name;
      }
      rows += here;
    }
  }
  EXPECT_EQ(report["tables_copied"], tables);
  EXPECT_EQ(report["rows_copied"], rows);
  EXPECT_EQ(rows_but_the_sequence(**rebuilt), rows_but_the_sequence(*db));
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT seq FROM sqlite_sequence WHERE name = 'customers'"),
            test::query_int(*db, "SELECT seq FROM sqlite_sequence WHERE name = 'customers'"));
  EXPECT_TRUE(test::books_invariants(**rebuilt));
}

// Duplicates a damaged unique index let into the open file: the new file's index refuses them, so
// the table is listed as a failure with nothing of it kept, and every other table still comes.
TEST_F(DamagedCompany, ARebuildListsATableWhoseRowsBreakAUniqueIndexAndCopiesTheRest) {
  test::sql_on_file(file(),
                    "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX "
                    "idx_accounts_system_role ON accounts (system_role) WHERE system_role IS NOT NULL' "
                    "WHERE name = 'idx_accounts_system_role'");
  test::sql_on_file(file(),
                    "UPDATE accounts SET system_role = 'cash' WHERE id = "
                    "(SELECT MIN(id) FROM accounts WHERE system_role IS NULL)");
  open();
  ASSERT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM accounts WHERE system_role = 'cash'"), 2);
  const auto tables = test::query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");

  const fs::path out = dir / "rebuilt.db";
  const json report = ok("rebuild_database", {{"outPath", out.string()}});
  ASSERT_EQ(report["damaged"].size(), 1u) << report.dump();
  EXPECT_EQ(report["damaged"][0]["table"], "accounts");
  EXPECT_EQ(report["damaged"][0]["rows_copied"], 0);
  EXPECT_EQ(report["damaged"][0]["damaged_ranges"],
            json::array({"the whole table (Copying accounts failed: UNIQUE constraint failed: accounts.system_role)"}));
  EXPECT_EQ(report["tables_copied"], tables - 1);
  EXPECT_TRUE(report["integrity_ok"].get<bool>()) << report.dump();

  auto rebuilt = db::Database::open(out);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM accounts"), 0);
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM customers"), customers);
}

TEST_F(DamagedCompany, ARebuildNeverWritesOverAFileOrTheProgramsOwnData) {
  open();
  file_io::set_own_data({company});
  std::ofstream(dir / "empty.db") << "";
  std::ofstream(dir / "notes.txt") << "keep me";
  struct Case {
    fs::path out;
    std::string refusal;
  };
  const std::string exists = "That file already exists. Choose a new name — a rebuild must not write over anything.";
  const std::vector<Case> cases = {
      {dir / "empty.db", exists},
      {dir / "notes.txt", exists},
      {file(), std::string(file_io::kOwnDataText)},
      {company / "new.db", std::string(file_io::kOwnDataText)},
      {fs::path(file().string() + "-journal"), std::string(file_io::kOwnDataText)},
      {"relative.db", std::string(file_io::kRelativePathText)},
  };
  const auto before = test::file_bytes(file());
  for (const auto& c : cases) {
    const auto reply = test::call_command(table, states, "rebuild_database", {{"outPath", c.out.string()}});
    EXPECT_FALSE(reply.ok) << c.out;
    EXPECT_EQ(reply.text, c.refusal) << c.out;
  }
  EXPECT_EQ(test::file_bytes(dir / "notes.txt"), "keep me");
  EXPECT_EQ(fs::file_size(dir / "empty.db"), 0u);
  EXPECT_FALSE(fs::exists(company / "new.db"));
  EXPECT_FALSE(fs::exists("relative.db"));
  EXPECT_EQ(test::file_bytes(file()), before);
}

// Killed for real at three moments of a rebuild (the new file made, a table copied, the indexes
// built): nothing is left under the chosen name, and the next start clears the temporary file the
// rebuild was writing; a rebuild afterwards lands whole under that name.
TEST_F(DamagedCompany, ARebuildKilledAtAnyMomentLeavesNothingHalfMadeAfterTheNextStart) {
  open();
  const fs::path out = dir / "rebuilt.db";
  const auto leftovers = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with(".velquorn-")) found.push_back(e.path().filename());
    if (fs::exists(backup::rebuild_note_path(company))) found.push_back("the note");
    return found;
  };
  for (const std::string moment : {"new file", "copy customers", "indexes"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto own = db::Database::open(file());
      if (!own) ::_exit(2);
      (void)backup::rebuild_database(**own, out.string(), [&](std::string_view stage) {
        if (stage == moment) ::raise(SIGKILL);
      });
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << moment << ": " << status;
    EXPECT_FALSE(fs::exists(out)) << moment;
    EXPECT_FALSE(leftovers().empty()) << moment << ": the kill came while the file was written";
    test::start_again_quietly(company, dir.path());
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << moment;
    EXPECT_FALSE(fs::exists(out)) << moment;
  }
  const json report = ok("rebuild_database", {{"outPath", out.string()}});
  EXPECT_TRUE(report["integrity_ok"].get<bool>());
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  auto rebuilt = db::Database::open(out);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(test::query_int(**rebuilt, "SELECT COUNT(*) FROM customers"), customers);
}

}  // namespace
}  // namespace velquorn
