/*
 * Checks how a company folder is opened at startup: a staged restore is applied first, then the
 * database is opened, default data is seeded and the shared states are registered. Most tests run
 * setup_app_in with a new StateRegistry and look at the result through it; others call
 * apply_staged_restore directly, to see its outcome and the files before set-up opens them. In a
 * restore the staged file takes the name accounting.db, and the former database is kept under the
 * pre-restore name. A restore that is refused or fails, or a failed seeding, ends as a line in the
 * diagnostics and the books still open, while a database that cannot be opened makes set-up fail.
 */
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/setup.h"
#include "app/shared_state.h"
#include "app_startup/startup_test_support.h"
#include "db/database.h"
#include "support/company_fixture.h"

using namespace velquorn;
using namespace velquorn::app;
using velquorn::test::exists_no_follow;
using velquorn::test::Lines;
using velquorn::test::RawDb;
using velquorn::test::read_bytes;
using velquorn::test::TempDir;
using velquorn::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// Stops at the opening bracket; the test adds the reason and the closing bracket.
const std::string kDiscarded =
    "Staged restore not applied: The staged restore failed verification and was discarded; your "
    "current data is untouched. (";

// Gives each test its own company folder and collects the diagnostics. A test may change options
// before the call, to put its own function in place of the seeding or the rename. The sink in
// options feeds lines, so lines is declared first and is destroyed after options.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company = tmp / "root" / "companies" / "c";
    fs::create_directories(company);
    options.diagnostics = lines.sink();
  }

  fs::path db_path() const { return company / "accounting.db"; }
  // The staged and set-aside files lie beside the database, so a restore needs only renames within
  // one folder.
  fs::path staged() const { return company / "accounting.db.restore-staged"; }
  fs::path set_aside() const { return company / "accounting.db.pre-restore"; }

  // A closed company database at `file` with the given company name.
  void make_company(const fs::path& file, const std::string& name) {
    fs::create_directories(file.parent_path());
    // The database, its lock and the statement are locals, released in reverse order on return.
    // Callers depend on that, because they go on to copy, rename or compare the file.
    auto db = test::fresh_company(file.parent_path(), file.filename().c_str());
    auto c = db->lock();
    auto st = c.prepare("UPDATE company_settings SET company_name = ?1 WHERE id = 1");
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(st);
    st->bind_all(name);
    ASSERT_TRUE(st->run());
  }

  // Reads through a connection of its own, so it shows what the file holds whatever set-up has
  // opened. An empty result means that there is no settings row with id 1.
  std::optional<std::string> name_in(const fs::path& file) {
    RawDb db(file);
    auto names = db.column("SELECT company_name FROM company_settings WHERE id = 1");
    if (names.empty()) return std::nullopt;
    return names[0];
  }

  // Reads through the registered database and so shows which books set-up really opened. The
  // bracketed texts turn a missing database or row into an ordinary mismatch that names its cause.
  std::string opened_company_name(StateRegistry& states) {
    auto db = states.find<db::Database>();
    if (!db) return "<no database>";
    auto c = db->lock();
    auto st = c.prepare("SELECT company_name FROM company_settings WHERE id = 1");
    if (!st || !*st->step()) return "<no row>";
    return *st->get_text(0);
  }

  TempDir tmp;
  fs::path company;
  Lines lines;
  SetupOptions options;
};

}  // namespace

TEST_F(SetupTest, RegistersTheSevenStatesWithTheirStartingValues) {
  make_company(db_path(), "Current Co");
  StateRegistry states;
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  // An ordinary start with no staged file has nothing to report.
  EXPECT_TRUE(lines.lines.empty());

  auto db = states.find<db::Database>();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->path(), db_path());
  EXPECT_EQ(opened_company_name(states), "Current Co");
  ASSERT_TRUE(states.find<SessionKey>());
  // Two separate facts are checked for this state and those below: it is registered, and it holds
  // no value yet. Code that looks it up must find it from the start.
  EXPECT_EQ(states.find<SessionKey>()->get(), std::nullopt);
  ASSERT_TRUE(states.find<AuthSession>());
  EXPECT_FALSE(states.find<AuthSession>()->get());
  ASSERT_TRUE(states.find<HostState>());
  EXPECT_EQ(states.find<HostState>()->get(), nullptr);
  ASSERT_TRUE(states.find<ClientState>());
  states.find<ClientState>()->with([](const ClientSlot& slot) {
    EXPECT_EQ(slot.connection, nullptr);
    EXPECT_EQ(slot.next_request_id, 1u);
  });
  // CompanyDir and DataRoot both wrap a path. States are looked up by type, so separate types keep
  // the two apart.
  ASSERT_TRUE(states.find<CompanyDir>());
  EXPECT_EQ(states.find<CompanyDir>()->path, company);
  ASSERT_TRUE(states.find<DataRoot>());
  EXPECT_EQ(states.find<DataRoot>()->path, tmp / "root");
}

TEST_F(SetupTest, AFolderWithoutADatabaseOpensAsANewEmptyCompany) {
  StateRegistry states;
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  EXPECT_TRUE(fs::exists(db_path()));
  EXPECT_EQ(opened_company_name(states), "My Company");
}

TEST_F(SetupTest, ADatabaseThatCannotBeOpenedStopsWithNoStateRegistered) {
  // A folder under the database's name cannot be opened as a database file.
  fs::create_directories(db_path() / "in-the-way");
  StateRegistry states;
  auto done = setup_app_in(states, company, tmp / "root", options);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().message.starts_with("Failed to initialize database: "))
      << done.error().message;
  // The text is the bare message, without a category in front such as the "Database error: " that
  // the seeding test below sees.
  EXPECT_EQ(done.error().to_string(), done.error().message);
  EXPECT_FALSE(states.find<db::Database>());
  // Checked as well as the database, because no state may be registered before the database is
  // open.
  EXPECT_FALSE(states.find<DataRoot>());
}

TEST_F(SetupTest, AFailedSeedingOnlyWarns) {
  // Stands in for the real seeding and always fails. The database is already open by then, so
  // set-up can go on without the defaults.
  options.seed_defaults = [](db::Database&) -> Status {
    return fail(AppError::database("no such table: state_tax_tables"));
  };
  make_company(db_path(), "Current Co");
  StateRegistry states;
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  EXPECT_EQ(lines.lines, std::vector<std::string>{"Warning: Failed to seed default data: Database "
                                                  "error: no such table: state_tax_tables"});
  EXPECT_TRUE(states.find<db::Database>());
}

TEST_F(SetupTest, AGoodStagedRestoreIsSwappedIn) {
  make_company(db_path(), "Before Restore");
  // SQLite finds companion files by name, so one left here would be paired with the restored
  // database.
  write_bytes(company / "accounting.db-shm", "stale shared memory");
  make_company(tmp / "backup.db", "From Backup");
  fs::copy_file(tmp / "backup.db", staged());
  // Both contents are read before the call, since the restore moves both files to other names.
  const std::string staged_bytes = read_bytes(staged());
  const std::string former_bytes = read_bytes(db_path());

  auto outcome = apply_staged_restore(company);
  ASSERT_TRUE(outcome) << outcome.error().message;
  // On success the outcome is the path of the set-aside database, which set-up puts in its
  // message.
  EXPECT_EQ(*outcome, set_aside());
  EXPECT_EQ(read_bytes(db_path()), staged_bytes);
  EXPECT_EQ(read_bytes(set_aside()), former_bytes);
  for (const char* gone : {"accounting.db.restore-staged", "accounting.db-wal",
                           "accounting.db-shm", "accounting.db.pre-restore-wal"})
    EXPECT_FALSE(exists_no_follow(company / gone)) << gone;
}

TEST_F(SetupTest, SetUpReportsTheAppliedRestoreAndOpensTheRestoredBooks) {
  make_company(db_path(), "Before Restore");
  make_company(staged(), "From Backup");
  StateRegistry states;
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  EXPECT_EQ(lines.lines,
            std::vector<std::string>{"Restore applied; the previous database is kept at " +
                                     set_aside().string()});
  EXPECT_EQ(opened_company_name(states), "From Backup");
  EXPECT_EQ(name_in(set_aside()), "Before Restore");
}

TEST_F(SetupTest, TwoRestoresKeepTheDatabaseFromJustBeforeTheSecond) {
  make_company(db_path(), "Original");
  make_company(staged(), "First Restore");
  {
    // The registry lives only in this block, so the first run's states are gone before the next
    // restore is staged.
    StateRegistry states;
    ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  }
  make_company(staged(), "Second Restore");
  {
    StateRegistry states;
    ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
    EXPECT_EQ(opened_company_name(states), "Second Restore");
  }
  // One set-aside file is kept, not a history. The first restore puts Original there; the second
  // replaces it with First Restore, which was current until then.
  EXPECT_EQ(name_in(set_aside()), "First Restore");
}

TEST_F(SetupTest, ARejectedStagedFileIsDeletedAndTheCurrentBooksOpen) {
  // An index whose b-tree belongs to another table: SQLite opens the file and reports the damage.
  // A company file whose two indexes changed places: its schema reads as the program's own, but
  // SQLite's integrity check finds each index holding the other's entries.
  auto damaged = [&](const fs::path& file) {
    make_company(file, "Damaged Books");
    {
      RawDb db(file);
      // The rows give both indexes some entries. Two empty b-trees that changed places would leave
      // the integrity check nothing to find.
      db.exec("INSERT INTO vendors (company_name) VALUES ('Globex'), ('Initech')");
      // Both root pages are read before either is changed. If they are 5 and 7, the name index
      // gets 7 and the active index gets 5; reading the second after the first update could not
      // give that exchange.
      const auto r1 = db.column("SELECT rootpage FROM sqlite_master WHERE name = 'idx_vendors_name'").at(0);
      const auto r2 = db.column("SELECT rootpage FROM sqlite_master WHERE name = 'idx_vendors_active'").at(0);
      // SQLite refuses ordinary updates of sqlite_master unless writable_schema is on.
      db.exec("PRAGMA writable_schema = ON;"
              "UPDATE sqlite_master SET rootpage = " + r2 + " WHERE name = 'idx_vendors_name';"
              "UPDATE sqlite_master SET rootpage = " + r1 + " WHERE name = 'idx_vendors_active';"
              "PRAGMA writable_schema = OFF;");
    }
    return std::string(
        "This backup file is itself damaged, so restoring it would restore the damage. Restore was "
        "cancelled and your current data is untouched. If this is the only copy of these books, "
        "don't delete it — contact support.");
  };
  // arrange runs inside the loop and not while the table is built, because the cases share one
  // staged path and each start must use up its file before the next is written.
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // writes the staged file; gives the expected reason
  };
  const std::vector<Case> cases = {
      {"a text file",
       [&] {
         write_bytes(staged(), "These are my notes, not a database. They go on for a while.");
         return std::string(
             "This file is not a database — it may be a JSON or CSV export, or an incomplete copy. "
             "Pick a .db backup created by Create Backup. Restore was cancelled and your current data "
             "is untouched.");
       }},
      {"a database that fails the integrity check",
       [&] {
         // Built outside the company folder and then copied, so that no companion files from
         // making it lie beside the staged file.
         fs::path scratch = tmp / "damaged.db";
         fs::remove(scratch);
         std::string reason = damaged(scratch);
         fs::copy_file(scratch, staged());
         return reason;
       }},
      {"an empty file", [&] {
         // SQLite accepts a file of zero bytes as a new, empty database, so opening it would not
         // show that anything is wrong. It needs a refusal of its own.
         write_bytes(staged(), "");
         return std::string(
             "This file is empty, so it holds no books to restore. Pick a .db backup created by "
             "Create Backup; restore was cancelled and your current data is untouched.");
       }},
  };
  // Made once for all the cases, so each must leave these books as they were for the next.
  make_company(db_path(), "Current Books");
  for (const Case& c : cases) {
    // The whole list is compared below, so lines from the case before would break it.
    lines.lines.clear();
    const std::string reason = c.arrange();
    const std::string before = read_bytes(db_path());
    StateRegistry states;
    ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options)) << c.what;
    EXPECT_EQ(lines.lines, std::vector<std::string>{kDiscarded + reason + ")"}) << c.what;
    // Deleting the rejected file keeps the next start from judging it again. That no set-aside
    // file exists either shows that the staged file was checked before the current database was
    // touched.
    EXPECT_FALSE(exists_no_follow(staged())) << c.what;
    EXPECT_FALSE(exists_no_follow(set_aside())) << c.what;
    EXPECT_EQ(opened_company_name(states), "Current Books") << c.what;
  }
}

TEST_F(SetupTest, WhenTheDatabaseCannotBeSetAsideNothingChanges) {
  make_company(db_path(), "Current Books");
  make_company(staged(), "From Backup");
  // A file cannot be renamed onto a folder, so the first step of the swap fails with everything
  // still in place.
  write_bytes(set_aside() / "blocker", "a folder where the set-aside file goes");
  const std::string staged_bytes = read_bytes(staged());
  StateRegistry states;
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  ASSERT_EQ(lines.lines.size(), 1u);
  // Only the start is compared, because the system's own error text follows.
  EXPECT_TRUE(lines.lines[0].starts_with(
      "Staged restore not applied: Could not set the current database aside: "))
      << lines.lines[0];
  EXPECT_EQ(read_bytes(staged()), staged_bytes);  // left for the next start
  EXPECT_EQ(opened_company_name(states), "Current Books");
}

TEST_F(SetupTest, WhenTheRestoredFileCannotBeMovedInTheCurrentOneGoesBack) {
  make_company(db_path(), "Current Books");
  make_company(staged(), "From Backup");
  write_bytes(company / "accounting.db-wal", "unmerged changes");
  const std::string staged_bytes = read_bytes(staged());
  // Fails just the move of the staged file. The other renames are real, so the current database is
  // truly set aside and must truly be brought back.
  options.rename = [&](const fs::path& from, const fs::path& to) {
    if (from == staged()) return std::make_error_code(std::errc::device_or_resource_busy);
    return rename_path(from, to);
  };
  const std::string busy = std::make_error_code(std::errc::device_or_resource_busy).message();

  auto outcome = apply_staged_restore(company, options.rename);
  ASSERT_FALSE(outcome);
  // The restore returns the bare reason; set-up adds "Staged restore not applied: " in front, as
  // the last check shows.
  EXPECT_EQ(outcome.error().message, "Could not move the restored database into place: " + busy);
  // Read before name_in opens the database, because SQLite may reset or remove the log once a
  // connection uses it.
  EXPECT_EQ(read_bytes(company / "accounting.db-wal"), "unmerged changes");
  EXPECT_EQ(name_in(db_path()), "Current Books");
  EXPECT_EQ(read_bytes(staged()), staged_bytes);
  EXPECT_FALSE(exists_no_follow(set_aside()));

  StateRegistry states;
  // The staged file is still there, so set-up meets the same failure again, reports it and still
  // succeeds.
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  EXPECT_EQ(lines.lines, std::vector<std::string>{
                             "Staged restore not applied: Could not move the restored database "
                             "into place: " + busy});
}

TEST_F(SetupTest, TheSetAsideDatabaseKeepsItsUnmergedLog) {
  // A run that never closed its database leaves recent changes in the write-ahead log only.
  // Copying the files while a connection is open gives exactly that state.
  const fs::path live = tmp / "live" / "accounting.db";
  make_company(live, "Last Saved Name");
  RawDb writer(live);
  // With automatic checkpoints off the new name stays in the log, and the main file still says
  // Last Saved Name. The writer stays open while the files are copied, since closing the last
  // connection would merge the log.
  writer.exec("PRAGMA wal_autocheckpoint = 0; UPDATE company_settings SET company_name = "
              "'Unmerged Name' WHERE id = 1");
  fs::copy_file(live, db_path());
  fs::copy_file(fs::path(live.string() + "-wal"), company / "accounting.db-wal");
  // An old log already has the name that the current log needs. It must give way, or the set-aside
  // database would be paired with a log that is not its own.
  write_bytes(company / "accounting.db.pre-restore-wal", "log of an earlier set-aside file");
  make_company(staged(), "From Backup");

  auto outcome = apply_staged_restore(company);
  ASSERT_TRUE(outcome) << outcome.error().message;
  // A log left under this name would be taken for the restored database's log.
  EXPECT_FALSE(exists_no_follow(company / "accounting.db-wal"));
  // SQLite looks for the log under the database's name plus -wal, so the log has to be renamed
  // along with its database. Had it been left behind, this would read Last Saved Name.
  EXPECT_EQ(name_in(set_aside()), "Unmerged Name");
  EXPECT_EQ(name_in(db_path()), "From Backup");
}

TEST_F(SetupTest, ARestoreIntoAFolderWithoutADatabase) {
  make_company(staged(), "From Backup");
  StateRegistry states;
  ASSERT_TRUE(setup_app_in(states, company, tmp / "root", options));
  EXPECT_EQ(lines.lines,
            std::vector<std::string>{"Restore applied; the previous database is kept at " +
                                     set_aside().string()});
  // There was no database to set aside, and that does not stop the restore.
  EXPECT_FALSE(exists_no_follow(set_aside()));
  EXPECT_EQ(opened_company_name(states), "From Backup");
}
