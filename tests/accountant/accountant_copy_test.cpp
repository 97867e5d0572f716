// The accountant's copy end to end on a real installation: exported from the business's books
// (stripped, marked, sealed, recorded), decrypted to prove what it holds down to its raw bytes, and
// opened as a company of its own; every refusal of the open leaves no folder and no registry
// change behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "accountant/accountant_fixture.h"
#include "services/accountant_copy/accountant_copy_service.h"

namespace velquorn::test {
namespace {

// The copy is checked at two depths: the decrypted file is searched as raw bytes, then opened as a
// database and queried. Both are needed, because SQLite can leave the content of deleted or
// overwritten rows in free space of the file, where no query finds it.
TEST_F(AccountantCopyTest, ExportedCopyHoldsTheBooksWithoutTheBusinesssSecrets) {
  plant_secrets();
  const fs::path target = out_dir() / "accountant-copy.orvoaccountant";
  write_bytes(target, "an older copy");  // replaced whole
  auto r = call("export_accountant_copy", {{"path", target.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(r.ok) << r.text;
  // Vectors are compared, so the order of the keys in the reply counts as well as their names.
  EXPECT_EQ(keys_of(r.value), (std::vector<std::string>{"format", "company_name", "exported_at",
                                                        "schema_version", "app_version"}));
  EXPECT_EQ(r.value["format"], 1);
  EXPECT_EQ(r.value["company_name"], "Alpha Books");
  EXPECT_EQ(r.value["schema_version"], db::schema_version());
  EXPECT_EQ(r.value["app_version"], "2.2.3");
  const std::string exported_at = r.value["exported_at"];
  // Sixteen characters is the length of a date and time to the minute, as in "2025-03-01 10:15":
  // 10 for the date, one space, 5 for the time.
  EXPECT_EQ(exported_at.size(), 16u);

  // Nothing left beside the books or the target.
  EXPECT_EQ(names_in(staging_dir()), std::vector<std::string>{});
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"accountant-copy.orvoaccountant"});
  // Count and time are joined into one string, so a single comparison proves that exactly one row
  // was recorded and that it carries the time given in the reply.
  EXPECT_EQ(sql_value(*db, "SELECT count(*) || ' ' || max(exported_at) FROM accountant_copies_sent"),
            "1 " + exported_at);

  const std::string plain = decrypted(target, kPassphrase);
  // An SQLite file starts with a header of 100 bytes. Stopping here on anything shorter also keeps
  // the reads at offsets 18 and 19 below inside the string.
  ASSERT_GE(plain.size(), 100u);
  for (const auto& secret : kSecrets)
    EXPECT_EQ(plain.find(secret), std::string::npos) << secret << " reached the copy";
  // Bytes 18 and 19 of the SQLite header are the write and read versions of the file format: 1
  // stands for a rollback journal, 2 for write-ahead logging.
  EXPECT_EQ(plain[18], 1) << "the copy is not in rollback-journal mode";
  EXPECT_EQ(plain[19], 1);

  const fs::path opened = root() / "check.db";
  write_bytes(opened, plain);
  auto copy = db::Database::open(opened);
  ASSERT_TRUE(copy);
  auto& c = **copy;
  const std::string copy_id = sql_value(c, "SELECT copy_id FROM accountant_copy WHERE id = 1");
  // The same id stands in the copy's marker and in the row the books keep of it, which ties a copy
  // to its record.
  EXPECT_EQ(sql_value(*db, "SELECT copy_id FROM accountant_copies_sent"), copy_id);
  EXPECT_EQ(accountant_changes_service::detect_accountant_copy(c),
            "Alpha Books, exported " + exported_at);
  EXPECT_EQ(sql_value(c, "SELECT app_version FROM accountant_copy"), "2.2.3");
  // accountant_copies_sent must be empty here although the books hold a row in it by now: the
  // record of the export stays with the business and does not travel.
  for (const char* table : {"users", "user_grants", "paired_devices", "access_log",
                            "accountant_copies_sent", "accountant_entries_imported"})
    EXPECT_EQ(sql_count(c, fmt::format("SELECT count(*) FROM {}", table)), 0) << table;
  // In SQL, NULL joined to any text gives NULL, so coalesce turns a missing hash into a visible
  // word. "NULL0" then reads as no password hash and is_enabled 0; a hash left behind would show
  // in the failure message.
  EXPECT_EQ(sql_value(c, "SELECT coalesce(password_hash, 'NULL') || is_enabled FROM auth_settings"),
            "NULL0");
  EXPECT_EQ(sql_value(c, "SELECT access_url || '/' || is_active FROM simplefin_connection"), "/0");
  EXPECT_EQ(sql_value(c, "SELECT coalesce(password, 'NULL') || is_active FROM qbwc_connections"),
            "NULL0");
  EXPECT_EQ(sql_value(c, "SELECT encryption_enabled FROM encryption_settings"), "0");
  EXPECT_EQ(sql_value(c, "SELECT first_name FROM employees WHERE id = 5"), "Eve");  // rows stay
}

TEST_F(AccountantCopyTest, ExportedCopyOpensAsTheActiveCompanyAndRestarts) {
  const fs::path target = out_dir() / "books.orvoaccountant";
  auto r = call("export_accountant_copy", {{"path", target.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(r.ok) << r.text;
  const std::string exported_at = r.value["exported_at"];

  // Peek gets no passphrase, so what it returns must come from the part of the file that is
  // readable without one; it has to equal the reply of the export, key for key.
  auto peek = call("peek_accountant_copy", {{"path", target.string()}});
  ASSERT_TRUE(peek.ok) << peek.text;
  EXPECT_EQ(peek.value, r.value);

  auto opened = call("open_accountant_copy", {{"path", target.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(opened.ok) << opened.text;
  EXPECT_EQ(restarts, 1);
  auto registry = company_registry_service::load_company_registry(root());
  ASSERT_TRUE(registry);
  // An ASSERT, because the next line indexes the second entry and would read past the end of a
  // list of one. The position also fixes that a new company is appended after the existing ones.
  ASSERT_EQ(registry->companies.size(), 2u);
  const auto& added = registry->companies[1];
  EXPECT_EQ(registry->active_id, added.id);
  // The id doubles as the name of the company's folder, as the path opened below shows, so its
  // form matters beyond the registry.
  EXPECT_TRUE(company_registry_service::is_canonical_uuid(added.id));
  EXPECT_EQ(added.name, "Alpha Books (accountant's copy)");
  // The next start opens it as any company, and sees the marker.
  auto company = db::Database::open(root() / "companies" / added.id / "accounting.db");
  ASSERT_TRUE(company);
  EXPECT_EQ(accountant_changes_service::detect_accountant_copy(**company),
            "Alpha Books, exported " + exported_at);
  EXPECT_TRUE(fs::exists(target));  // the file received is never touched

  // Exporting again makes a second, different copy.
  auto again = call("export_accountant_copy", {{"path", target.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(again.ok) << again.text;
  // The second export overwrote the same target, yet both rows stay in the books. Counting
  // distinct ids catches a reused copy_id, which would give 1 here even with two rows.
  EXPECT_EQ(sql_count(*db, "SELECT count(DISTINCT copy_id) FROM accountant_copies_sent"), 2);
}

TEST_F(AccountantCopyTest, ExportRefusalsLeaveNothing) {
  // The field starts holds only the beginning of the expected text: for the IO errors the wording
  // after the prefix is left open.
  struct Case {
    const char* what;
    std::string path;
    std::string passphrase;
    std::string starts;
  };
  // Each case breaks one thing. The first has a usable path and a passphrase of 11 letters, one
  // short of the 12 required; the other two have a good passphrase and a path that cannot be used.
  const Case cases[] = {
      {"eleven characters", (out_dir() / "a.orvoaccountant").string(), "abcdefghijk",
       "Validation error: The passphrase needs at least 12 characters"},
      {"missing folder", (out_dir() / "nowhere" / "a.orvoaccountant").string(),
       std::string(kPassphrase), "IO error: "},
      {"relative path", "a.orvoaccountant", std::string(kPassphrase), "IO error: "},
  };
  for (const auto& c : cases) {
    auto r = call("export_accountant_copy", {{"path", c.path}, {"passphrase", c.passphrase}});
    ASSERT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.text.starts_with(c.starts)) << c.what << ": " << r.text;
  }
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{});
  EXPECT_EQ(names_in(staging_dir()), std::vector<std::string>{});
  EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM accountant_copies_sent"), 0);
}

// Builds one file for each way an opening can fail, then sends them all through the same command
// and compares the folders and the registry after each. The crafted files are properly sealed, so
// a refusal comes from the check under test and not from damage.
TEST_F(AccountantCopyTest, OpenRefusalsLeaveNoFolderAndNoRegistryChange) {
  const int latest = db::schema_version();
  const fs::path good = out_dir() / "good.orvoaccountant";
  ASSERT_TRUE(call("export_accountant_copy", {{"path", good.string()}, {"passphrase", kPassphrase}}).ok);

  const fs::path newer = out_dir() / "newer.orvoaccountant";
  // Only the manifest claims latest + 1. The case below gives a passphrase that does not fit and
  // still expects the version message, which proves that the manifest's version is judged before
  // the passphrase is tried.
  seal_as_copy(marked_database("newer"), newer, latest + 1);
  const fs::path not_sqlite = out_dir() / "text.orvoaccountant";
  seal_as_copy(marked_database("text"), not_sqlite, latest, "no database in here at all");
  const fs::path unmarked = out_dir() / "unmarked.orvoaccountant";
  seal_as_copy(marked_database("unmarked", "DELETE FROM accountant_copy"), unmarked, latest);
  const fs::path trigger = out_dir() / "trigger.orvoaccountant";
  // The marker row is still in place here; the trigger alone must cause the refusal. A trigger is
  // SQL that runs by itself on a later write, in this case emptying accounts whenever a journal
  // entry is added.
  seal_as_copy(marked_database("trigger",
                               "CREATE TRIGGER grab AFTER INSERT ON journal_entries BEGIN "
                               "DELETE FROM accounts; END"),
               trigger, latest);
  const fs::path future_schema = out_dir() / "future.orvoaccountant";
  // The manifest says latest while the database inside says latest + 5. The expected message names
  // latest + 5, so the version has to be read again from the decrypted database rather than taken
  // from the manifest.
  seal_as_copy(marked_database("future", fmt::format("PRAGMA user_version = {}", latest + 5)),
               future_schema, latest);
  // A copy whose books were changed after it was made and sealed again: a line 899 more.
  const fs::path off = out_dir() / "off.orvoaccountant";
  // Entry 41 debits 982 + 899 = 1881 and credits 982, which is where the 1,881.00 and 982.00 of
  // the expected message come from. Schema, marker and seal are in order, so only a check of the
  // figures can refuse it.
  seal_as_copy(marked_database("off",
                               "INSERT INTO journal_entries (id, entry_number, entry_date, is_posted) "
                               "VALUES (41, 'JE-41', '2025-01-02', 1); "
                               "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                               "credit_amount) VALUES (41, (SELECT id FROM accounts WHERE account_number = "
                               "'6200'), 982 + 899, 0), (41, (SELECT id FROM accounts WHERE account_number = "
                               "'1000'), 0, 982)"),
               off, latest);
  const fs::path changes = out_dir() / "changes.orvochanges";
  {
    auto file = accountant_seal::seal_file(af::kChangesMagic, "{}", "x", kPassphrase);
    ASSERT_TRUE(file);
    write_bytes(changes, *file);
  }

  const std::string newer_text = fmt::format(
      "Business rule violation: This copy was made by a newer Velquorn than this one (it is at "
      "version {} of the company file format; this app reads up to {}). Update Velquorn, then "
      "open it again.",
      latest + 1, latest);
  const std::string not_marked =
      "The file opened but is not marked as an accountant's copy, so it will not be opened as one.";
  struct Case {
    const char* what;
    fs::path file;
    std::string passphrase;
    std::string text;
  };
  const Case cases[] = {
      {"wrong passphrase", good, "river-stone-lamp-clouD",
       "Business rule violation: That passphrase doesn't open this copy. Check it with the person "
       "who sent the file \u2014 and that the file arrived whole."},
      {"newer version, before the passphrase", newer, "any other passphrase", newer_text},
      {"not SQLite", not_sqlite, std::string(kPassphrase),
       "The copy opened, but what is inside is not a company file."},
      {"no marker", unmarked, std::string(kPassphrase), not_marked},
      {"a trigger of its own", trigger, std::string(kPassphrase), not_marked},
      {"schema newer than its manifest says", future_schema, std::string(kPassphrase),
       fmt::format("Business rule violation: This copy was made by a newer Velquorn than this one "
                   "(it is at version {} of the company file format; this app reads up to {}). "
                   "Update Velquorn, then open it again.",
                   latest + 5, latest)},
      {"a line off by 899", off, std::string(kPassphrase),
       "The copy's figures do not hold together, so it will not be opened. Journal entry 41 does not "
       "balance: debits 1,881.00, credits 982.00. Ask for it to be exported again."},
      {"a changes file", changes, std::string(kPassphrase),
       "Validation error: That file is not an accountant's copy from Velquorn."},
      {"no file", out_dir() / "missing.orvoaccountant", std::string(kPassphrase), "IO error: "},
  };
  // The state is compared inside the loop, so a folder left behind is reported under the case that
  // made it and cannot hide among later ones.
  for (const auto& c : cases) {
    auto r = call("open_accountant_copy", {{"path", c.file.string()}, {"passphrase", c.passphrase}});
    ASSERT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.text.starts_with(c.text)) << c.what << ": " << r.text;
    EXPECT_EQ(names_in(root() / "companies"), std::vector<std::string>{kA}) << c.what;
    // The registry is compared byte by byte, so even a rewrite with the same content in another
    // layout would count as a change.
    EXPECT_EQ(read_bytes(root() / "companies.json"), registry_before) << c.what;
  }
  EXPECT_EQ(restarts, 0);

  // This has to follow the loop, which needs companies.json in place. The file and passphrase are
  // good here, so the missing registry is the only reason to refuse, and no new folder may remain.
  fs::remove(root() / "companies.json");
  auto r = call("open_accountant_copy", {{"path", good.string()}, {"passphrase", kPassphrase}});
  EXPECT_EQ(r.text, "Company registry not found.");
  EXPECT_EQ(names_in(root() / "companies"), std::vector<std::string>{kA});
}

TEST_F(AccountantCopyTest, PeekReadsTheManifestOfACopyOnly) {
  const fs::path file = out_dir() / "x.orvoaccountant";
  write_bytes(file, "SQLite format 3");
  auto r = call("peek_accountant_copy", {{"path", file.string()}});
  EXPECT_EQ(r.text, "Validation error: That file is not an accountant's copy from Velquorn.");
  auto suggested = call("suggest_accountant_passphrase");
  ASSERT_TRUE(suggested.ok);
  // Four groups of 5 letters and 3 hyphens between them make 23.
  EXPECT_EQ(suggested.value.get<std::string>().size(), 23u);
}

// Killed for real at three moments of an opening (the copy written, checked, named in the list):
// the next start leaves no company folder the list does not name and no listed company without
// its folder; killed once the list names it, the copy is that company, whole.
TEST_F(AccountantCopyTest, AnOpeningKilledAtAnyMomentLeavesNothingHalfMadeAfterTheNextStart) {
  const fs::path good = out_dir() / "good.orvoaccountant";
  ASSERT_TRUE(call("export_accountant_copy", {{"path", good.string()}, {"passphrase", kPassphrase}}).ok);
  // The order matters because the rounds share one root: the first two must end with the registry
  // as it was, while "listed" adds a company for good and therefore comes last.
  for (const std::string moment : {"written", "checked", "listed"}) {
    // A separate process is killed so that no destructor or error path gets to clean up, as it
    // would after an exception or an early return.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)accountant_copy_service::open_accountant_copy(root(), good.string(), kPassphrase,
                                                          [&](std::string_view stage) {
                                                            // SIGKILL cannot be caught, so the child ends inside
                                                            // this callback. If the stage is never reported, the
                                                            // child exits with 3 instead and the check of the
                                                            // wait status fails.
                                                            if (stage == moment) ::raise(SIGKILL);
                                                          });
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << moment << ": " << status;
    // Two folders, the existing company's and the new one, show that the kill left something to
    // settle. Without this the checks below could pass on an opening that had not begun.
    EXPECT_EQ(names_in(root() / "companies").size(), 2u) << moment << ": the kill came with the copy made";

    accountant_copy_service::settle_unfinished_copies(root());
    const auto registry = company_registry_service::load_company_registry(root());
    ASSERT_TRUE(registry) << moment;
    std::vector<std::string> listed;
    for (const auto& c : registry->companies) listed.push_back(c.id);
    // Ids stand in the registry in the order they were added, so they are sorted before being
    // compared with the folder names.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(names_in(root() / "companies"), listed) << moment;
    if (moment != "listed") {
      EXPECT_EQ(listed, std::vector<std::string>{kA}) << moment;
      EXPECT_EQ(read_bytes(root() / "companies.json"), registry_before) << moment;
      continue;
    }
    ASSERT_EQ(listed.size(), 2u);
    // The path is built from active_id, so finding the marker there also proves that the copy was
    // already the active company when the process died.
    auto opened = db::Database::open(company_registry_service::company_dir_path(root(), registry->active_id) /
                                     "accounting.db");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(accountant_changes_service::detect_accountant_copy(**opened));
  }
  EXPECT_EQ(restarts, 0);
}

}  // namespace
}  // namespace velquorn::test
