// The company commands on a real installation: a data root with companies.json, two company
// folders, the active company open as the `db` state. The registry is compared byte for byte
// after every write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "company_test_support.h"
#include "services/company/company_service.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;
namespace reg = company_registry_service;

// Both ids are lower-case, 36 characters long and in the form that create_company answers with.
// SetUp makes kA the active, open company and kB the closed, inactive one, and the tests rely on
// those roles.
constexpr const char* kA = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
constexpr const char* kB = "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f";

// Doubled braces are literal braces to fmt. `last` leaves out the comma, so the final entry of the
// list must pass true or the text stops being valid JSON.
std::string entry_text(std::string_view id, std::string_view name, std::string_view created,
                       bool last) {
  return fmt::format(
      "    {{\n      \"id\": \"{}\",\n      \"name\": \"{}\",\n      \"created_at\": \"{}\"\n    }}{}\n",
      id, name, created, last ? "" : ",");
}

// The registry as written, for plain names (no characters that JSON escapes).
std::string registry_bytes(std::string_view active,
                           const std::vector<std::array<std::string, 3>>& entries) {
  // An empty list is written as `[]` on one line, not as an opening and a closing bracket on
  // separate lines, so it needs its own format.
  if (entries.empty())
    return fmt::format("{{\n  \"active_id\": \"{}\",\n  \"companies\": []\n}}", active);
  std::string out = fmt::format("{{\n  \"active_id\": \"{}\",\n  \"companies\": [\n", active);
  for (std::size_t i = 0; i < entries.size(); ++i)
    out += entry_text(entries[i][0], entries[i][1], entries[i][2], i + 1 == entries.size());
  // The text ends at the closing brace with no newline. The comparisons are byte for byte, so a
  // trailing newline here would fail every test that compares a rewritten registry with it.
  return out + "  ]\n}";
}

// Each test gets its own data root with two companies, a command table and a restart counter.
// Commands go through call(), and the tests then look at the registry bytes, the databases and the
// folder contents to see what was really written.
class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "companies" / kA);
    fs::create_directories(root() / "companies" / kB);
    db = fresh_company(root() / "companies" / kA);
    sql(*db, "UPDATE company_settings SET company_name = 'Alpha Books' WHERE id = 1");
    {
      // The inner scope closes this connection before the test body runs.
      // ReadingAnotherCompanysNameNeverWritesToIt depends on that, as it expects to find kB's
      // folder at rest.
      auto other = fresh_company(root() / "companies" / kB);
      sql(*other, "UPDATE company_settings SET company_name = 'Beta Books' WHERE id = 1");
    }
    // The registry names differ on purpose from the names in the databases ("Alpha Books", "Beta
    // Books"), so a result shows which of the two sources it was read from.
    write_bytes(root() / "companies.json",
                registry_bytes(kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"},
                                    {kB, "Beta (registry)", "2024-02-03T04:05:06"}}));

    // The deleter does nothing because `db` keeps ownership of the connection. With an ordinary
    // shared_ptr the connection would be deleted twice.
    states.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
    states.manage(std::make_shared<app::DataRoot>(root()));
    states.manage(std::make_shared<app::CompanyDir>(root() / "companies" / kA));
    // Registration comes before freeze(), and both before the first call().
    register_company_commands(table);
    table.freeze();
    // The hook counts restarts in place of performing one. It captures `this`, so it must not stay
    // installed once the fixture is gone; the hook it replaces is kept for TearDown.
    previous_hook = platform::replace_restart_hook([this] { ++restarts; });
  }

  void TearDown() override {
    platform::replace_restart_hook(std::move(previous_hook));
    // The fixed time is global state. Clearing it here, and not in the one test that sets it, also
    // covers a test that stops early at a failed ASSERT.
    clock::set_fixed(std::nullopt);
  }

  const fs::path& root() const { return dir.path(); }
  fs::path db_file(std::string_view id) const {
    return root() / "companies" / std::string(id) / "accounting.db";
  }
  std::string registry() const { return read_bytes(root() / "companies.json"); }

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }

  // Members are destroyed in reverse order, so the order here matters: `states`, with its
  // non-owning pointer, goes before `db`, and `db` closes before `dir` goes.
  TempDir dir;
  std::unique_ptr<db::Database> db;
  app::StateRegistry states;
  app::CommandTable table;
  int restarts = 0;
  platform::RestartHook previous_hook;
};

// The names expected are those stored in each company's database, while created_at and the active
// mark come from the registry.
TEST_F(InstallationTest, ListShowsEachCompanysOwnNameAndMarks) {
  auto r = call("list_companies");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, json::parse(fmt::format(
                         R"([{{"id":"{}","name":"Alpha Books","created_at":"2024-01-02T03:04:05",
                              "is_active":true,"is_accountant_copy":false}},
                             {{"id":"{}","name":"Beta Books","created_at":"2024-02-03T04:05:06",
                              "is_active":false,"is_accountant_copy":false}}])",
                         kA, kB)));
  // Keys in the record's order.
  EXPECT_EQ(r.value[0].dump().substr(0, 7), "{\"id\":\"");

  {
    // A second connection edits the closed company's file directly. The block ends before the next
    // listing, so the changes are complete and the file is closed again when the command reads it.
    RawDb b(db_file(kB));
    b.exec("UPDATE company_settings SET company_name = ' \t ' WHERE id = 1");
    b.exec(
        "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
        "VALUES (1, 'Client', '2025-01-01 09:00', '2.2.3')");
  }
  r = call("list_companies");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value[1]["name"], "Beta (registry)");  // a blank stored name falls back
  EXPECT_EQ(r.value[1]["is_accountant_copy"], true);
}

TEST_F(InstallationTest, ListLooksAtOtherCompaniesReadOnlyAndCreatesNothing) {
  // A company whose database is gone, and one whose id could reach outside "companies": neither
  // may make a file appear, and the second is never looked at.
  fs::remove(db_file(kB));
  // Joined to the "companies" folder, "../escape" leads to root()/escape. The entry is still
  // listed, but only with what the registry itself says about it.
  write_bytes(root() / "companies.json",
              registry_bytes(kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"},
                                  {kB, "Beta (registry)", "2024-02-03T04:05:06"},
                                  {"../escape", "Odd", "2024-03-04T05:06:07"}}));
  {
    // A real company database is placed exactly where the odd id would lead. If the listing
    // followed it, the entry would show the name 'Leaked' and a true copy mark instead of "Odd"
    // and false.
    fs::create_directories(root() / "escape");
    auto outside = fresh_company(root() / "escape");
    sql(*outside, "UPDATE company_settings SET company_name = 'Leaked' WHERE id = 1");
    mark_as_accountant_copy(*outside);
  }
  // The snapshot is taken after all preparation, so any difference later comes from the listing
  // alone.
  const auto before = files_below(root());

  auto r = call("list_companies");
  ASSERT_TRUE(r.ok) << r.text;
  ASSERT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.value[1]["name"], "Beta (registry)");
  EXPECT_EQ(r.value[1]["is_accountant_copy"], false);
  EXPECT_EQ(r.value[2]["name"], "Odd");
  EXPECT_EQ(r.value[2]["is_accountant_copy"], false);
  EXPECT_EQ(files_below(root()), before);
  EXPECT_FALSE(exists_no_follow(db_file(kB)));
}

TEST_F(InstallationTest, ReadingAnotherCompanysNameNeverWritesToIt) {
  // The other company's file is closed (its log folded in); a read-only look must leave its
  // folder exactly as it was, with no log or shared-memory file behind.
  const auto before = files_below(root() / "companies" / kB);
  // The modification time is compared down to the nanosecond as well as the file list, because a
  // write inside the existing file would leave the list of files unchanged.
  struct stat st_before {};
  ASSERT_EQ(::stat(db_file(kB).c_str(), &st_before), 0);
  EXPECT_EQ(reg::read_company_name_from_file(db_file(kB)), "Beta Books");
  EXPECT_FALSE(reg::is_accountant_copy_file(db_file(kB)));
  struct stat st_after {};
  ASSERT_EQ(::stat(db_file(kB).c_str(), &st_after), 0);
  EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
  EXPECT_EQ(files_below(root() / "companies" / kB), before);

  // The open company's own file is read alongside its connection, uncommitted-to-disk log
  // included.
  sql(*db, "UPDATE company_settings SET company_name = 'Alpha Renamed' WHERE id = 1");
  EXPECT_EQ(reg::read_company_name_from_file(db_file(kA)), "Alpha Renamed");
}

TEST_F(InstallationTest, CreateTrimsTheNameAndAppendsAnInactiveEntry) {
  // The time is 2025-06-30 14:07:09 in UTC. The expected text is made by the clock's own local
  // conversion, so the test holds in whatever time zone it runs.
  const auto fixed = std::chrono::sys_days{std::chrono::year{2025} / 6 / 30} + std::chrono::hours{14} +
                     std::chrono::minutes{7} + std::chrono::seconds{9};
  clock::set_fixed(fixed);
  const std::string created = clock::local_timestamp_text(fixed);
  const std::string before = registry();

  // The name has a space and a tab in front and a no-break space (U+00A0) behind. Trimming only
  // ASCII blanks would leave that last one in the name.
  auto r = call("create_company", {{"name", " \t Gamma Co\u00a0 "}});
  ASSERT_TRUE(r.ok) << r.text;
  // The id is new on each run, so it is taken from the reply, checked for its form, and then used
  // to build the expected registry and the database path.
  const std::string id = r.value["id"];
  EXPECT_TRUE(reg::is_canonical_uuid(id)) << id;
  EXPECT_EQ(r.value, json({{"id", id},
                           {"name", "Gamma Co"},
                           {"created_at", created},
                           {"is_active", false},
                           {"is_accountant_copy", false}}));

  // The new entry goes last and active_id stays kA: creating a company does not switch to it,
  // which is also why no restart is expected below.
  EXPECT_EQ(registry(), registry_bytes(kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"},
                                            {kB, "Beta (registry)", "2024-02-03T04:05:06"},
                                            {id, "Gamma Co", created}}));
  EXPECT_NE(registry(), before);
  EXPECT_EQ(reg::read_company_name_from_file(db_file(id)), "Gamma Co");

  auto listed = call("list_companies");
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 3u);
  EXPECT_EQ(listed.value[2]["name"], "Gamma Co");
  EXPECT_EQ(listed.value[2]["is_active"], false);
  EXPECT_EQ(restarts, 0);
}

TEST_F(InstallationTest, CreateGivesTheNewCompanyItsBuiltInDataThroughTheSeedHook) {
  int seeded = 0;
  std::string name_while_seeding;
  // The service is called directly here, with a seed hook supplied by the test. The hook receives
  // the new company's open database and its Status decides whether creation goes on.
  auto made = company_service::create_company(root(), "Delta", [&](db::Database& fresh) -> Status {
    ++seeded;
    name_while_seeding = sql_value(fresh, "SELECT company_name FROM company_settings");
    return {};
  });
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(seeded, 1);
  EXPECT_EQ(name_while_seeding, "My Company");  // seeded before the name is written

  // A seeding failure keeps its kind's prefix and leaves the company unlisted.
  const std::string before = registry();
  // With the registry unchanged after a failed seed, the entry can only be added once seeding has
  // succeeded.
  auto failed = company_service::create_company(root(), "Epsilon", [](db::Database&) -> Status {
    return fail(AppError::database("no such table: state_tax_tables"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "Database error: no such table: state_tax_tables");
  EXPECT_EQ(registry(), before);
}

// One refused call: the command and its arguments, the state of the registry beforehand and the
// exact message expected.
struct Refusal {
  const char* label;
  const char* command;
  json args;
  const char* registry;  // replaces companies.json first; nullptr: remove it; "": keep it
  std::string text;
};

// Several cases break two rules at once, and the message shows which is tested first. With one
// company listed, deleting kA reports the active company, while deleting "nope" reports the only
// company; with two listed, "nope" is an unknown company.
TEST_F(InstallationTest, EachCommandChecksInItsOrderAndWritesNothingWhenItRefuses) {
  // The cases below hold pointers into this string through c_str(), so it must outlive them and
  // stay unmodified.
  const std::string one_company = registry_bytes(kA, {{kA, "Alpha", "2024-01-02T03:04:05"}});
  const std::vector<Refusal> cases = {
      {"list without a registry", "list_companies", json::object(), nullptr,
       "Company registry not found."},
      {"list with an unreadable registry", "list_companies", json::object(), "{}",
       "Company registry not found."},
      {"blank name before the registry", "create_company", {{"name", " \t\n"}}, nullptr,
       "Company name is required."},
      {"create without a registry", "create_company", {{"name", "New"}}, nullptr,
       "Company registry not found."},
      {"rename: blank name before the id", "rename_company", {{"id", "nope"}, {"name", "  "}}, "",
       "Company name is required."},
      {"rename without a registry", "rename_company", {{"id", kB}, {"name", "X"}}, nullptr,
       "Company registry not found."},
      {"rename of an unknown id", "rename_company", {{"id", "nope"}, {"name", "X"}}, "",
       "Unknown company."},
      {"switch without a registry", "switch_company", {{"id", kB}}, nullptr,
       "Company registry not found."},
      {"switch to an unknown id", "switch_company", {{"id", "nope"}}, "", "Unknown company."},
      {"delete without a registry", "delete_company", {{"id", kB}}, nullptr,
       "Company registry not found."},
      {"delete the active company", "delete_company", {{"id", kA}}, "",
       "You can't delete the company you're currently in. Switch to another first."},
      {"delete the active one, also when it is the only one", "delete_company", {{"id", kA}},
       one_company.c_str(),
       "You can't delete the company you're currently in. Switch to another first."},
      {"delete: the count is tested before the id", "delete_company", {{"id", "nope"}},
       one_company.c_str(), "You can't delete your only company."},
      {"delete of an unknown id", "delete_company", {{"id", "nope"}}, "", "Unknown company."},
      {"a missing key", "rename_company", {{"id", kB}}, "",
       "invalid args `name` for command `rename_company`: command rename_company missing "
       "required key name"},
  };
  const std::string original = registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from the registry that SetUp wrote, since the case before may have removed
    // or replaced it.
    write_bytes(root() / "companies.json", original);
    // The null test must come first, because the next branch dereferences the pointer. An empty
    // string matches neither branch and leaves the restored registry in place.
    if (!c.registry) fs::remove(root() / "companies.json");
    else if (*c.registry) write_bytes(root() / "companies.json", c.registry);
    // A case without a registry has nothing to read back; there the file list alone shows that the
    // command did not create one.
    const bool had_registry = fs::exists(root() / "companies.json");
    const std::string before = had_registry ? registry() : "";
    const auto files_before = files_below(root());

    auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(files_below(root()), files_before);
    if (had_registry) {
      EXPECT_EQ(registry(), before);
    }
  }
  EXPECT_EQ(restarts, 0);
}

// A rename has two places to update. For kB the database is opened from its file, for the active
// kA the connection already held in the states is used.
TEST_F(InstallationTest, RenameWritesTheRegistryThenTheCompanysOwnDatabase) {
  auto r = call("rename_company", {{"id", kB}, {"name", "  Beta Holdings  "}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(registry(), registry_bytes(kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"},
                                            {kB, "Beta Holdings", "2024-02-03T04:05:06"}}));
  EXPECT_EQ(reg::read_company_name_from_file(db_file(kB)), "Beta Holdings");

  // The active company is renamed through its open connection.
  r = call("rename_company", {{"id", kA}, {"name", "Alpha Holdings"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(sql_value(*db, "SELECT company_name FROM company_settings"), "Alpha Holdings");
  EXPECT_EQ(registry(), registry_bytes(kA, {{kA, "Alpha Holdings", "2024-01-02T03:04:05"},
                                            {kB, "Beta Holdings", "2024-02-03T04:05:06"}}));
  // Neither rename leaves a row in the active company's audit log.
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM audit_log"), 0);
}

// The registry is written before the database is opened, so when the file is missing the command
// reports failure yet the new registry name stays.
TEST_F(InstallationTest, RenameOfACompanyWithoutADatabaseKeepsTheRegistryNameAndCreatesNoFile) {
  fs::remove(db_file(kB));
  auto r = call("rename_company", {{"id", kB}, {"name", "Beta Two"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "The company file could not be opened.");
  EXPECT_EQ(registry(), registry_bytes(kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"},
                                            {kB, "Beta Two", "2024-02-03T04:05:06"}}));
  EXPECT_FALSE(exists_no_follow(db_file(kB)));
}

// The hand-written text is on one line and has an extra member, so any rewrite, even with the same
// active company, would change its bytes.
TEST_F(InstallationTest, SwitchingToTheActiveCompanyWritesNothingAndDoesNotRestart) {
  // A member the writer does not know would vanish at any rewrite.
  const std::string text =
      "{\"extra\": 1, \"active_id\": \"" + std::string(kA) + "\", \"companies\": [{\"id\": \"" +
      kA + "\", \"name\": \"A\", \"created_at\": \"2024-01-02T03:04:05\"}]}";
  write_bytes(root() / "companies.json", text);
  auto r = call("switch_company", {{"id", kA}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(registry(), text);
  EXPECT_EQ(restarts, 0);
}

// Only active_id changes; the entries keep their order and contents. The restart is counted once.
TEST_F(InstallationTest, SwitchWritesTheNewActiveCompanyAndRestarts) {
  auto r = call("switch_company", {{"id", kB}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(registry(), registry_bytes(kB, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"},
                                            {kB, "Beta (registry)", "2024-02-03T04:05:06"}}));
  EXPECT_EQ(restarts, 1);
}

// The id is present in the registry, so the refusal comes from the check of its form and not from
// the "Unknown company." lookup.
TEST_F(InstallationTest, SwitchRefusesAnIdThatCannotNameAFolder) {
  write_bytes(root() / "companies.json",
              registry_bytes(kA, {{kA, "Alpha", "2024-01-02T03:04:05"},
                                  {"../../outside", "Odd", "2024-03-04T05:06:07"}}));
  const std::string before = registry();
  auto r = call("switch_company", {{"id", "../../outside"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, company_service::kBadCompanyId);
  EXPECT_EQ(registry(), before);
  EXPECT_EQ(restarts, 0);
}

TEST_F(InstallationTest, DeleteRemovesTheEntryThenTheFolder) {
  // Files in subfolders make sure that the whole tree is removed, not just the database.
  write_bytes(root() / "companies" / kB / "attachments" / "a.pdf", "%PDF");
  write_bytes(root() / "companies" / kB / "backups" / "b.zip", "PK");
  auto r = call("delete_company", {{"id", kB}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(registry(), registry_bytes(kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"}}));
  EXPECT_FALSE(exists_no_follow(root() / "companies" / kB));
  EXPECT_TRUE(fs::exists(db_file(kA)));

  // The last company left cannot go.
  r = call("delete_company", {{"id", kA}});
  // Only kA is left, but it is also active, and that test comes before the count, so this is the
  // message given.
  EXPECT_EQ(r.text, "You can't delete the company you're currently in. Switch to another first.");
}

TEST_F(InstallationTest, DeleteNeverRemovesAnythingOutsideACompanyFolder) {
  write_bytes(root() / "keep.txt", "data root file");
  write_bytes(root() / "companies" / "keep.txt", "companies file");
  // The sibling folder lies next to the data root, outside it. From "companies", the id
  // "../../<root name>-sibling" climbs two levels and lands exactly there.
  write_bytes(root().parent_path() / (root().filename().string() + "-sibling") / "keep.txt", "x");
  const fs::path sibling = root().parent_path() / (root().filename().string() + "-sibling");

  // Ids a hand-edited registry might hold: each entry goes, and the disk stays as it was.
  const std::vector<std::string> ids = {
      "", ".", "..", "../..", "/", "companies", "../companies",
      fmt::format("../../{}-sibling", root().filename().string()), std::string(kB) + "/..",
      std::string(kB).substr(0, 35) + "G", " " + std::string(kB)};
  // Joined to "companies", "" and "." stay at that folder, ".." and "../.." climb above it, "/"
  // replaces the path altogether, and kB followed by "/.." leads back to it. The last two are near
  // misses of kB: a final "G", which is no hex digit, and a leading space.
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    write_bytes(root() / "companies.json",
                registry_bytes(kA, {{kA, "Alpha", "2024-01-02T03:04:05"},
                                    {id, "Odd", "2024-03-04T05:06:07"}}));
    const auto before = files_below(root());
    auto r = call("delete_company", {{"id", id}});
    // Deleting such an entry succeeds, unlike switching to one: the entry can be cleared from the
    // registry while the folder step is left out.
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(registry(), registry_bytes(kA, {{kA, "Alpha", "2024-01-02T03:04:05"}}));
    auto after = files_below(root());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::exists(sibling / "keep.txt"));
  }
  // The sibling is not below the data root, so it is removed by hand.
  fs::remove_all(sibling);
}

TEST_F(InstallationTest, DeletingACompanyFolderThatIsALinkRemovesOnlyTheLink) {
  const fs::path elsewhere = root() / "elsewhere";
  write_bytes(elsewhere / "precious.txt", "keep me");
  fs::remove_all(root() / "companies" / kB);
  // kB's folder becomes a link to a folder elsewhere. A recursive delete that followed it would
  // empty the target, which is what the last check looks for.
  fs::create_directory_symlink(elsewhere, root() / "companies" / kB);
  auto r = call("delete_company", {{"id", kB}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_FALSE(exists_no_follow(root() / "companies" / kB));
  EXPECT_EQ(read_bytes(elsewhere / "precious.txt"), "keep me");
}

}  // namespace
}  // namespace velquorn::test
