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
#include "commands/company/backup_commands.h"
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
      "Not an Velquorn backup: the file is a database, but not one of ours (no company_settings "
      "table). Check you picked a .db backup rather than an export.";
  struct Case {
    fs::path chosen;
    std::string refusal_start;
  };
  const std::vector<Case> cases = {
      {folder / "missing.db", "Backup file not found"},
      {folder / "export.json", not_a_db},
      {folder / "export.csv", not_a_db},
      {folder / "empty.db", not_ours},
      {folder / "foreign.db", not_ours},
      {folder / "newer.db", "This backup was made by a newer version of Velquorn"},
      {folder / "negative.db", "This file's version number (-1)"},
      {folder / "index-damaged.db", "This backup failed integrity verification"},
      // So damaged that the check stops at the damage rather than listing it.
      {folder / "damaged.db", "This backup could not be verified (Integrity check failed: "},
      {folder, "This file could not be opened ("},
  };
  for (const auto& c : cases) {
    const auto before = fs::exists(c.chosen) && fs::is_regular_file(c.chosen) ? test::file_bytes(c.chosen) : "";
    const auto reply = restore(c.chosen);
    EXPECT_FALSE(reply.ok) << c.chosen;
    EXPECT_TRUE(reply.text.starts_with(c.refusal_start)) << c.chosen << ": " << reply.text;
    EXPECT_FALSE(fs::exists(staged())) << c.chosen;
    EXPECT_FALSE(fs::exists(folder / "missing.db"));
    if (fs::is_regular_file(c.chosen)) {
      EXPECT_EQ(test::file_bytes(c.chosen), before) << c.chosen;
    }
  }
}

TEST_F(Restore, ASoundBackupIsStagedAndSwappedInAtTheNextStart) {
  const auto reply = restore(backup_file);
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(reply.value.is_null());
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

  std::vector<std::string> said;
  app::SetupOptions options;
  options.diagnostics = [&](std::string_view line) { said.emplace_back(line); };
  options.seed_defaults = nullptr;
  app::StateRegistry started;
  ASSERT_TRUE(app::setup_app_in(started, company, dir / "root", options));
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

}  // namespace
}  // namespace velquorn
