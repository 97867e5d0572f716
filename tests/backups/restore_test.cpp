// A restore checks the chosen file and stages it; the next start swaps it in. Files that are no
// backup of ours, damaged or from a newer version are refused and nothing is staged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/setup.h"
#include "app/shared_state.h"
#include "backups/damage_support.h"
#include "commands/backup/backup_commands.h"
#include "common/file_io.h"
#include "db/database.h"
#include "db/migrator.h"
#include "services/backup/backup_files.h"
#include "services/reports/report_service.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;

class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(company);
    db = std::shared_ptr<db::Database>(test::fresh_company(company));
    test::exec_sql(*db, "UPDATE company_settings SET company_name = 'Before Restore'");
    test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Kept in the backup')");
    states.manage(db);
    register_backup_commands(table);
    table.freeze();
    // The backup as the program makes one, then the books move on.
    fs::create_directories(backup_file.parent_path());
    ASSERT_TRUE(backup::vacuum_into(*db, backup_file));
    test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Added after the backup')");
    test::exec_sql(*db, "UPDATE company_settings SET company_name = 'After the backup'");
  }
  void TearDown() override { file_io::set_own_data(saved_own); }

  test::Reply restore(const fs::path& chosen) {
    return test::call_command(table, states, "restore_database_backup", {{"backupPath", chosen.string()}});
  }
  fs::path staged() const { return company / "accounting.db.restore-staged"; }
  // The program starts again on the company folder; what it says goes to `said`.
  Status start_again(app::StateRegistry& started, std::vector<std::string>& said) {
    app::SetupOptions options;
    options.diagnostics = [&](std::string_view line) { said.emplace_back(line); };
    options.seed_defaults = nullptr;
    return app::setup_app_in(started, company, dir / "root", options);
  }

  test::TempDir dir;
  const fs::path company = dir / "root" / "companies" / "c";
  const fs::path backup_file = dir / "chosen" / "backup.db";
  std::shared_ptr<db::Database> db;
  app::StateRegistry states;
  app::CommandTable table;
  std::vector<fs::path> saved_own = file_io::own_data();
};

TEST_F(Restore, RefusesAnythingButASoundBackupOfOursAndStagesNothing) {
  const fs::path folder = dir / "chosen";
  std::ofstream(folder / "export.json") << R"({"exported_at": "2025-03-04T10:00:00+00:00", "tables": {}})";
  std::ofstream(folder / "export.csv") << "id,name\n1,Acme\n";
  std::ofstream(folder / "empty.db") << "";
  fs::copy_file(backup_file, folder / "newer.db");
  test::sql_on_file(folder / "newer.db", "PRAGMA user_version = " + std::to_string(db::schema_version() + 1));
  fs::copy_file(backup_file, folder / "negative.db");
  test::sql_on_file(folder / "negative.db", "PRAGMA user_version = -1");
  // A database of another program.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "foreign.db").c_str(), &other), SQLITE_OK);
  sqlite3_exec(other, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  fs::copy_file(backup_file, folder / "index-damaged.db");
  test::sql_on_file(folder / "index-damaged.db",
                    "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX "
                    "idx_customers_company ON customers (notes)' WHERE name = 'idx_customers_company'");
  fs::copy_file(backup_file, folder / "damaged.db");
  test::overwrite_page_holding(folder / "damaged.db", "Kept in the backup",
                               static_cast<std::size_t>(test::query_int(*db, "PRAGMA page_size")),
                               /*only_one=*/false);

  const std::string not_a_db =
      "This file is not a database — it may be a JSON or CSV export, or an incomplete copy. Pick a "
      ".db backup created by Create Backup. Restore was cancelled and your current data is untouched.";
  const std::string not_ours =
      "Not a Velquorn backup: the file is a database, but not one of ours (no company_settings "
      "table). Check you picked a .db backup rather than an export.";
  const std::string empty =
      "This file is empty, so it holds no books to restore. Pick a .db backup created by Create "
      "Backup; restore was cancelled and your current data is untouched.";
  struct Case {
    fs::path chosen;
    std::string refusal_start;
  };
  const std::vector<Case> cases = {
      {folder / "missing.db", "Backup file not found"},
      {folder / "export.json", not_a_db},
      {folder / "export.csv", not_a_db},
      {folder / "empty.db", empty},
      // A file the system calls regular but that reads as nothing; only read, never written.
      {"/proc/self/mem", empty},
      {folder / "foreign.db", not_ours},
      {folder / "newer.db", "This backup was made by a newer version of Velquorn"},
      {folder / "negative.db", "This file's version number (-1)"},
      // An index the program does not make, whatever SQLite's check makes of it.
      {folder / "index-damaged.db", "This backup holds the index idx_customers_company that Velquorn does not make"},
      // So damaged that the check stops at the damage rather than listing it.
      {folder / "damaged.db", "This backup could not be verified (Integrity check failed: "},
      {folder, "This file could not be opened ("},
  };
  for (const auto& c : cases) {
    const bool ours = c.chosen.string().starts_with(folder.string());
    const auto before = ours && fs::is_regular_file(c.chosen) ? test::file_bytes(c.chosen) : "";
    const auto reply = restore(c.chosen);
    EXPECT_FALSE(reply.ok) << c.chosen;
    EXPECT_TRUE(reply.text.starts_with(c.refusal_start)) << c.chosen << ": " << reply.text;
    EXPECT_FALSE(fs::exists(staged())) << c.chosen;
    EXPECT_FALSE(fs::exists(folder / "missing.db"));
    if (ours && fs::is_regular_file(c.chosen)) {
      EXPECT_EQ(test::file_bytes(c.chosen), before) << c.chosen;
    }
  }
}

TEST_F(Restore, ASoundBackupIsStagedAndSwappedInAtTheNextStart) {
  // Kept read-only where it lies: the books made of it must still be the company's to write.
  fs::permissions(backup_file, fs::perms::owner_read, fs::perm_options::replace);
  const auto reply = restore(backup_file);
  fs::permissions(backup_file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_NE(fs::status(staged()).permissions() & fs::perms::owner_write, fs::perms::none);
  // The answer names where the books open now will be kept.
  EXPECT_EQ(reply.value, json({{"staged_path", staged().string()},
                               {"kept_as", (company / "accounting.db.pre-restore").string()}}));
  EXPECT_EQ(test::file_bytes(staged()), test::file_bytes(backup_file));
  // The open books are unchanged until the restart.
  EXPECT_EQ(test::query_text(*db, "SELECT company_name FROM company_settings"), "After the backup");

  std::string expected_rows;
  {
    auto from_backup = db::Database::open(backup_file);
    ASSERT_TRUE(from_backup);
    // As starting the program leaves it: the cash-basis days it keeps brought up to date.
    ASSERT_TRUE(report_service::file_cash_basis_days(**from_backup));
    expected_rows = test::stored_rows(**from_backup);
  }
  // The program ends: the last connection goes, and the file is whole on its own.
  states = app::StateRegistry{};
  db.reset();
  const auto old_file = test::file_bytes(company / "accounting.db");

  app::StateRegistry started;
  std::vector<std::string> said;
  ASSERT_TRUE(start_again(started, said));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Restore applied; the previous database is kept at " +
                         (company / "accounting.db.pre-restore").string());
  auto restored = started.find<db::Database>();
  ASSERT_TRUE(restored);
  EXPECT_EQ(test::stored_rows(*restored), expected_rows);
  EXPECT_EQ(test::query_text(*restored, "SELECT company_name FROM company_settings"), "Before Restore");
  EXPECT_TRUE(test::books_invariants(*restored));
  EXPECT_EQ(test::file_bytes(company / "accounting.db.pre-restore"), old_file);
  for (const char* left : {"accounting.db.restore-staged", "accounting.db.pre-restore-wal",
                           "accounting.db.pre-restore-shm"})
    EXPECT_FALSE(fs::exists(company / left)) << left;
  started = app::StateRegistry{};
  restored.reset();
  EXPECT_FALSE(fs::exists(company / "accounting.db-wal"));
  EXPECT_FALSE(fs::exists(company / "accounting.db-shm"));
}

// A live company file copied alone misses what its log holds, and a file from outside may carry
// code or values that would run on, or poison, the books once they are its own. Each is refused
// with nothing staged and the chosen file unchanged.
TEST_F(Restore, RefusesTheBooksOwnFilesAndTamperedBackupsAndStagesNothing) {
  const fs::path root = dir / "root";
  file_io::set_own_data({root, company});
  const fs::path folder = dir / "chosen";
  const auto tampered = [&](const std::string& name, const std::string& sql) {
    const fs::path file = folder / name;
    fs::copy_file(backup_file, file);
    test::sql_on_file(file, sql);
    return file;
  };
  // Another company's books, and a copy put straight into the open company's folder.
  fs::create_directories(root / "companies" / "other");
  fs::copy_file(backup_file, root / "companies" / "other" / "accounting.db");
  fs::copy_file(backup_file, company / "copy.db");
  // The open books under a second name outside every folder of ours.
  fs::create_hard_link(company / "accounting.db", folder / "linked.db");
  fs::copy_file(backup_file, folder / "with-log.db");
  std::ofstream(folder / "with-log.db-wal") << "changes not yet in the file";

  // The settings table alone, at this program's version.
  std::ofstream(folder / "settings-only.db") << "";
  test::sql_on_file(folder / "settings-only.db",
                    test::query_text(*db, "SELECT sql FROM sqlite_master WHERE name = 'company_settings'").value_or("") +
                        "; INSERT INTO company_settings (company_name) VALUES ('Only the settings'); "
                        "PRAGMA user_version = " + std::to_string(db::schema_version()));
  const std::string own = "That file is part of Velquorn's own data";
  struct Case {
    fs::path chosen;
    std::string refusal_start;
  };
  const std::vector<Case> cases = {
      {company / "accounting.db", own},
      {company / "accounting.db-wal", own},
      {company / "copy.db", own},
      {root / "companies" / "other" / "accounting.db", own},
      {folder / "linked.db", own},
      {folder / "with-log.db", "This file has changes still in the \"-wal\" file beside it"},
      {tampered("trigger.db",
                "CREATE TRIGGER keep_tidy AFTER INSERT ON customers BEGIN DELETE FROM "
                "journal_entry_lines; END"),
       "This backup holds the trigger keep_tidy that Velquorn does not make"},
      {tampered("view.db",
                "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                "SELECT i FROM n"),
       "This backup holds the view endless that Velquorn does not make"},
      {tampered("index.db", "CREATE UNIQUE INDEX one_customer ON customers (1)"),
       "This backup holds the index one_customer that Velquorn does not make"},
      {folder / "settings-only.db", "This file lacks the table"},
      {tampered("dropped.db", "DROP TABLE email_log"), "This file lacks the table email_log"},
      {tampered("infinite.db", "UPDATE accounts SET current_balance = 9e999 WHERE id = (SELECT MIN(id) FROM accounts)"),
       "This backup holds an infinite number in accounts.current_balance"},
      {tampered("broken-check.db",
                "PRAGMA ignore_check_constraints = 1; INSERT INTO company_settings (id, company_name) VALUES (2, 'Second')"),
       "This backup file is itself damaged"},
      {tampered("orphan.db",
                "PRAGMA foreign_keys = OFF; INSERT INTO journal_entry_lines (journal_entry_id, account_id, "
                "debit_amount, credit_amount) VALUES (999999, (SELECT MIN(id) FROM accounts), 1, 0)"),
       "This backup's rows in journal_entry_lines name rows that are not in it"},
  };
  for (const auto& c : cases) {
    const auto before = test::file_bytes(c.chosen);
    const auto reply = restore(c.chosen);
    EXPECT_FALSE(reply.ok) << c.chosen;
    EXPECT_TRUE(reply.text.starts_with(c.refusal_start)) << c.chosen << ": " << reply.text;
    EXPECT_FALSE(fs::exists(staged())) << c.chosen;
    EXPECT_FALSE(fs::exists(company / "accounting.db.restore-staging")) << c.chosen;
    if (c.chosen.filename() != "accounting.db-wal" && c.chosen.filename() != "linked.db") {
      EXPECT_EQ(test::file_bytes(c.chosen), before) << c.chosen;
    }
  }
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM customers"), 2);

  // The backup folders inside the company's own folder hold files the program made whole.
  fs::create_directories(company / "Backups");
  fs::copy_file(backup_file, company / "Backups" / "scheduled.db");
  const auto from_backups = restore(company / "Backups" / "scheduled.db");
  EXPECT_TRUE(from_backups.ok) << from_backups.text;
  EXPECT_TRUE(fs::exists(staged()));
}

// What lies at the staged name at the next start is checked again, so a file put there by
// anything but a restore that passed never becomes the books.
TEST_F(Restore, AStagedFileTamperedWithBeforeTheStartIsDiscarded) {
  fs::copy_file(backup_file, staged());
  test::sql_on_file(staged(),
                    "CREATE TRIGGER keep_tidy AFTER INSERT ON customers BEGIN DELETE FROM "
                    "journal_entry_lines; END");
  states = app::StateRegistry{};
  db.reset();

  app::StateRegistry started;
  std::vector<std::string> said;
  ASSERT_TRUE(start_again(started, said));
  ASSERT_FALSE(said.empty());
  EXPECT_TRUE(said[0].starts_with("Staged restore not applied: The staged restore failed verification")) << said[0];
  EXPECT_NE(said[0].find("keep_tidy"), std::string::npos) << said[0];
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(company / "accounting.db.pre-restore"));
  auto books = started.find<db::Database>();
  ASSERT_TRUE(books);
  EXPECT_EQ(test::query_text(*books, "SELECT company_name FROM company_settings"), "After the backup");
  EXPECT_EQ(test::query_int(*books, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'keep_tidy'"), 0);
}

}  // namespace
}  // namespace velquorn
