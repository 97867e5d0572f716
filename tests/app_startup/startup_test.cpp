/*
 * Checks how startup chooses the data root and the active company's folder. app_data_folder turns
 * environment values into the per-user folder; prepare_startup_in works below it, choosing or
 * renaming the root, reading companies.json and then either using the active company or starting a
 * new one, which takes over an older layout if one is there. The environment is passed in as a
 * StartupEnv and the fixture pins the clock, so paths, times and set-aside names can be compared
 * exactly. Trouble that startup can work around becomes a diagnostic line; the rest comes back as
 * an error with a message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>

#include "app/app_config.h"
#include "app/startup.h"
#include "app_startup/startup_test_support.h"
#include "common/clock.h"
#include "services/company/company_registry_service.h"
#include "support/company_fixture.h"

using namespace velquorn;
using namespace velquorn::app;
using velquorn::company_registry_service::CompanyRegistry;
using velquorn::company_registry_service::load_company_registry;
using velquorn::company_registry_service::registry_text;
using velquorn::test::exists_no_follow;
using velquorn::test::Lines;
using velquorn::test::RawDb;
using velquorn::test::read_bytes;
using velquorn::test::TempDir;
using velquorn::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// Lower case matters: a later test shows that the same id in capitals makes a registry unusable.
const std::string kId = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";

// A local wall-clock time, pinned so created_at and set-aside names are known.
clock::TimePoint local_time(int y, int mo, int d, int h, int mi, int s) {
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value lets mktime work out whether daylight saving applies on that date; a fixed 0
  // or 1 could shift the result by an hour.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Gives each test an empty per-user folder, so neither the new nor the older data folder exists
// until the test makes it.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(appdata());
    env.appdata = appdata().string();
    env.diagnostics = lines.sink();
    // This moment appears as 2024-03-09T14:05:07 in created_at and as 20240309-140507 in the names
    // of set-aside files.
    clock::set_fixed(local_time(2024, 3, 9, 14, 5, 7));
  }
  // The pinned time does not belong to the fixture object, so it would carry over into later tests
  // of the same process if it were not released here.
  void TearDown() override { clock::set_fixed(std::nullopt); }

  fs::path appdata() const { return tmp / "AppData" / "Roaming"; }
  fs::path new_root() const { return appdata() / std::string(kIdentifier); }
  fs::path old_root() const { return appdata() / "Velquorn"; }

  // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. If the
  // registry cannot be read, the failure is recorded and the caller gets an empty one.
  CompanyRegistry registry_of(const fs::path& root) {
    auto reg = load_company_registry(root);
    EXPECT_TRUE(reg) << "no readable registry in " << root;
    return reg ? *reg : CompanyRegistry{};
  }

  // A registry naming kId, written as this program writes it.
  void write_registry(const fs::path& root, const std::string& active = kId) {
    fs::create_directories(root);
    // The list holds kId whatever active says, so passing another id gives a registry whose active
    // company is not listed.
    ASSERT_TRUE(company_registry_service::save_company_registry(
        CompanyRegistry{active, {{kId, "Kept Co", "2023-01-02T03:04:05"}}}, root));
  }

  // A database in the shape older versions left: a name, and stored file paths.
  void write_legacy_db(const fs::path& file, const std::string& name, bool with_receipts) {
    RawDb db(file);
    db.exec("CREATE TABLE company_settings (id INTEGER PRIMARY KEY, company_name TEXT);"
            "CREATE TABLE attachments (id INTEGER PRIMARY KEY, file_path TEXT NOT NULL)");
    db.exec_with("INSERT INTO company_settings VALUES (1, ?1)", name);
    // The two shapes matter because the path rewrite has to cope with a database that has no
    // receipts table.
    if (with_receipts) db.exec("CREATE TABLE receipts (id INTEGER PRIMARY KEY, file_path TEXT)");
  }

  TempDir tmp;
  StartupEnv env;
  Lines lines;
};

}  // namespace

// The folders named here need not exist, because the answer is worked out from the values alone.
// That is why this test needs no fixture.
TEST(AppDataFolder, FollowsAppdataThenXdgThenHome) {
  struct Case {
    const char* what;
    std::optional<std::string> appdata, xdg, home;
    std::optional<fs::path> expected;
    // Left unset, it makes a relative APPDATA count as unset: rel/a falls through to HOME. Set to
    // /work/here, it turns co_tmp into /work/here/co_tmp. It has no such effect on XDG_DATA_HOME.
    std::optional<fs::path> working = std::nullopt;
  };
  // APPDATA and XDG_DATA_HOME are used as they stand, while HOME gets .local/share added. The
  // bytes FF and FE do not occur in UTF-8, so the value that holds them is passed over like an
  // empty one.
  const std::vector<Case> cases = {
      {"APPDATA wins", "/a/roaming", "/x/data", "/home/u", fs::path("/a/roaming")},
      {"XDG_DATA_HOME without APPDATA", std::nullopt, "/x/data", "/home/u", fs::path("/x/data")},
      {"HOME last", std::nullopt, std::nullopt, "/home/u", fs::path("/home/u/.local/share")},
      {"empty values count as unset", "", "", "/home/u", fs::path("/home/u/.local/share")},
      {"relative values count as unset", "rel/a", "rel/x", "/home/u",
       fs::path("/home/u/.local/share")},
      {"a relative APPDATA is taken from the working folder", "co_tmp", "/x/data", "/home/u",
       fs::path("/work/here/co_tmp"), fs::path("/work/here")},
      {"... with its dots resolved", "./a/../co_tmp", std::nullopt, "/home/u",
       fs::path("/work/here/co_tmp"), fs::path("/work/here")},
      {"a relative XDG_DATA_HOME is not", std::nullopt, "rel/x", "/home/u",
       fs::path("/home/u/.local/share"), fs::path("/work/here")},
      {"APPDATA that is not UTF-8 counts as unset", "/a/\xFF\xFE", std::nullopt, "/home/u",
       fs::path("/home/u/.local/share")},
      {"nothing usable", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new environment for each case keeps values from the case before out of this one.
    StartupEnv env;
    env.appdata = c.appdata;
    env.xdg_data_home = c.xdg;
    env.home = c.home;
    env.working_folder = c.working;
    EXPECT_EQ(app_data_folder(env), c.expected) << c.what;
  }
}

TEST_F(StartupTest, FirstStartCreatesTheDataRootAndOneCompany) {
  auto choice = prepare_startup_in(env);
  ASSERT_TRUE(choice) << choice.error().message;
  EXPECT_EQ(choice->data_root, new_root());
  EXPECT_TRUE(lines.lines.empty());

  const CompanyRegistry reg = registry_of(new_root());
  ASSERT_EQ(reg.companies.size(), 1u);
  const auto& entry = reg.companies[0];
  EXPECT_EQ(reg.active_id, entry.id);
  EXPECT_TRUE(company_registry_service::is_canonical_uuid(entry.id));
  // The first two groups and their dashes take 8 + 1 + 4 + 1 = 14 characters, so index 14 is the
  // version digit, and 4 marks a random UUID.
  EXPECT_EQ(entry.id[14], '4');
  EXPECT_EQ(entry.name, "My Company");
  EXPECT_EQ(entry.created_at, "2024-03-09T14:05:07");
  EXPECT_EQ(choice->company_dir, new_root() / "companies" / entry.id);
  EXPECT_TRUE(fs::is_directory(choice->company_dir));
  // Compares the raw bytes with the text made from the loaded registry, so the file must be in
  // exactly the form the program writes.
  EXPECT_EQ(read_bytes(new_root() / "companies.json"), registry_text(reg));
  // Nothing else appears in the data root.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(new_root())) names.insert(e.path().filename());
  // A temporary file left over from saving the registry would show up here.
  EXPECT_EQ(names, (std::set<std::string>{"companies", "companies.json"}));
}

TEST_F(StartupTest, SecondStartOpensTheSameCompanyAndLeavesTheRegistryAlone) {
  auto first = prepare_startup_in(env);
  ASSERT_TRUE(first);
  const std::string before = read_bytes(new_root() / "companies.json");
  // Moving the clock makes a rewrite visible, since a registry made anew would carry a time in
  // 2025.
  clock::set_fixed(local_time(2025, 1, 1, 0, 0, 0));
  auto second = prepare_startup_in(env);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->company_dir, first->company_dir);
  EXPECT_EQ(read_bytes(new_root() / "companies.json"), before);
}

TEST_F(StartupTest, ChoosingTheDataRootAmongNewAndOlderFolders) {
  // The two exists flags describe the disk before the start and the two expect flags what must
  // hold after it. The four rows cover each combination of the folders.
  struct Case {
    const char* what;
    bool new_exists, old_exists;
    bool expect_new_root, expect_old_kept;
  };
  const std::vector<Case> cases = {
      {"only the new folder", true, false, true, false},
      {"both: the new one is used, the older one left untouched", true, true, true, true},
      {"only the older folder: it is renamed", false, true, true, false},
      {"neither: the new one is created", false, false, true, false},
  };
  for (const Case& c : cases) {
    // Earlier cases leave folders behind, so both are removed before this case creates its own.
    fs::remove_all(new_root());
    fs::remove_all(old_root());
    lines.lines.clear();
    if (c.new_exists) write_registry(new_root());
    if (c.old_exists) {
      fs::create_directories(old_root() / "attachments");
      write_bytes(old_root() / "attachments" / "scan.png", "png bytes");
      write_registry(old_root());
    }
    auto choice = prepare_startup_in(env);
    ASSERT_TRUE(choice) << c.what << ": " << choice.error().message;
    EXPECT_EQ(choice->data_root, new_root()) << c.what;
    EXPECT_TRUE(lines.lines.empty()) << c.what;
    EXPECT_EQ(fs::exists(old_root()), c.expect_old_kept) << c.what;
    // With both folders present nothing is merged: the older one must still hold its file.
    if (c.old_exists && c.expect_old_kept) {
      EXPECT_EQ(read_bytes(old_root() / "attachments" / "scan.png"), "png bytes") << c.what;
    }
    if (c.old_exists && !c.new_exists) {
      // The older folder's contents and its registry are used as they are.
      EXPECT_EQ(read_bytes(new_root() / "attachments" / "scan.png"), "png bytes") << c.what;
      // The registry was written in the older folder, yet the path lies under the new one. That
      // works because an entry stores an id and not a path.
      EXPECT_EQ(choice->company_dir, new_root() / "companies" / kId) << c.what;
      // This name can only come from the older registry; a newly started company would be called
      // My Company.
      EXPECT_EQ(registry_of(new_root()).companies.at(0).name, "Kept Co") << c.what;
    }
  }
}

TEST_F(StartupTest, WhenTheOlderFolderCannotBeRenamedItIsUsedForThisRun) {
  // A file where the new folder belongs blocks the rename (a file of that name is no folder).
  write_bytes(new_root(), "in the way");
  write_registry(old_root());
  auto choice = prepare_startup_in(env);
  ASSERT_TRUE(choice) << choice.error().message;
  EXPECT_EQ(choice->data_root, old_root());
  EXPECT_EQ(choice->company_dir, old_root() / "companies" / kId);
  // POSIX gives ENOTDIR when a folder is renamed onto an ordinary file. Taking the text from the
  // same error category keeps the test free of the system's exact wording.
  const std::string reason = std::error_code(ENOTDIR, std::system_category()).message();
  EXPECT_EQ(lines.lines,
            std::vector<std::string>{"Could not move the data directory to " + new_root().string() +
                                     ": " + reason + ". Continuing to use " +
                                     old_root().string() + "."});
  // The next start tries again, and says so again.
  lines.lines.clear();
  ASSERT_TRUE(prepare_startup_in(env));
  EXPECT_EQ(lines.lines.size(), 1u);
}

TEST_F(StartupTest, FatalFailuresCarryTheirMessages) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* prefix;
  };
  // The first case blocks the new root just as the test above does, but there is no older folder
  // to fall back on, so the failure is fatal.
  const std::vector<Case> cases = {
      {"the data root is blocked by a file",
       [&] { write_bytes(new_root(), "in the way"); }, "Failed to create app data dir: "},
      {"no per-user folder at all",
       [&] {
         // With all three values gone app_data_folder finds nothing usable, and no data root can
         // be named.
         env.appdata.reset();
         env.xdg_data_home.reset();
         env.home.reset();
       },
       "Failed to create app data dir: "},
      {"the active company's folder cannot be created",
       [&] {
         // Here a registry exists and the folder of its active company is blocked. The next case
         // blocks the same place on a first start, where there is no registry yet, and both must
         // give the same prefix.
         write_registry(new_root());
         write_bytes(new_root() / "companies", "a file, not a folder");
       },
       "Failed to initialize company registry: "},
      {"the first company's folder cannot be created",
       [&] { write_bytes(new_root() / "companies", "a file, not a folder"); },
       "Failed to initialize company registry: "},
  };
  for (const Case& c : cases) {
    fs::remove_all(appdata());
    fs::create_directories(appdata());
    // Put back for each case, because one of them clears it.
    env.appdata = appdata().string();
    c.arrange();
    auto choice = prepare_startup_in(env);
    ASSERT_FALSE(choice) << c.what;
    EXPECT_TRUE(choice.error().message.starts_with(c.prefix)) << c.what << ": "
                                                              << choice.error().message;
    // Something must follow the prefix: the message has to give a cause.
    EXPECT_GT(choice.error().message.size(), std::string_view(c.prefix).size()) << c.what;
    EXPECT_EQ(choice.error().to_string(), choice.error().message) << c.what;
  }
}

TEST_F(StartupTest, AnActiveIdThatIsNotListedStillDecidesTheFolder) {
  const std::string other = "0a0b0c0d-1e1f-4a4b-8c8d-9e9f0a0b0c0d";
  // The list still holds only kId, while the active id names another company.
  write_registry(new_root(), other);
  const std::string before = read_bytes(new_root() / "companies.json");
  auto choice = prepare_startup_in(env);
  ASSERT_TRUE(choice);
  // The folder follows from the active id alone. It is created if missing, and the list is neither
  // corrected nor extended.
  EXPECT_EQ(choice->company_dir, new_root() / "companies" / other);
  EXPECT_TRUE(fs::is_directory(choice->company_dir));
  EXPECT_EQ(read_bytes(new_root() / "companies.json"), before);
}

TEST_F(StartupTest, AnUnusableRegistryIsKeptAsideAndANewCompanyStarted) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The first text fails as JSON and the second lacks active_id. The last two have both members,
  // but their ids are refused: an id becomes a folder name, so one with dots and slashes must be
  // turned down before a path is built from it.
  const std::vector<Case> cases = {
      {"not JSON", "{ this is not json"},
      {"a required member missing", R"({"companies": []})"},
      {"an active id that would leave the companies folder",
       R"({"active_id": "../../../outside", "companies": []})"},
      {"an active id in upper case",
       R"({"active_id": "1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B", "companies": []})"},
  };
  for (const Case& c : cases) {
    fs::remove_all(appdata());
    lines.lines.clear();
    // Stands for a company whose list has become unreadable. Its folder must survive although the
    // new registry does not mention it.
    fs::create_directories(new_root() / "companies" / kId);
    write_bytes(new_root() / "companies" / kId / "accounting.db", "old company's books");
    write_bytes(new_root() / "companies.json", c.text);

    auto choice = prepare_startup_in(env);
    ASSERT_TRUE(choice) << c.what << ": " << choice.error().message;
    // The name is made of the file's own name, the word broken and the pinned local time.
    const fs::path aside = new_root() / "companies.json.broken-20240309-140507";
    EXPECT_EQ(read_bytes(aside), c.text) << c.what;
    const CompanyRegistry reg = registry_of(new_root());
    ASSERT_EQ(reg.companies.size(), 1u) << c.what;
    EXPECT_EQ(reg.companies[0].name, "My Company") << c.what;
    // The new company gets an id of its own, so it cannot open onto the old company's books.
    EXPECT_NE(reg.active_id, kId) << c.what;
    EXPECT_EQ(choice->company_dir, new_root() / "companies" / reg.active_id) << c.what;
    // The companies the old file listed stay on disk; nothing was made outside the data root.
    EXPECT_EQ(read_bytes(new_root() / "companies" / kId / "accounting.db"), "old company's books");
    EXPECT_FALSE(fs::exists(appdata() / "outside")) << c.what;
    EXPECT_FALSE(fs::exists(new_root() / "outside")) << c.what;
    EXPECT_EQ(lines.lines,
              std::vector<std::string>{"The company list companies.json could not be used; it "
                                       "was kept as " +
                                       aside.string() + " and a new company was started."})
        << c.what;
  }
}

TEST_F(StartupTest, SetAsideCopiesNeverReplaceEachOther) {
  fs::create_directories(new_root());
  write_bytes(new_root() / "companies.json", "first broken");
  // This start sets the first text aside and writes a good registry, which the next line replaces
  // with the second broken text.
  ASSERT_TRUE(prepare_startup_in(env));
  write_bytes(new_root() / "companies.json", "second broken");
  ASSERT_TRUE(prepare_startup_in(env));  // within the same second
  EXPECT_EQ(read_bytes(new_root() / "companies.json.broken-20240309-140507"), "first broken");
  // The clock stands still, so both copies ask for the same name. The first has it already, and
  // the second gets -2 added instead of replacing it.
  EXPECT_EQ(read_bytes(new_root() / "companies.json.broken-20240309-140507-2"), "second broken");
}

TEST_F(StartupTest, FirstStartTakesOverTheOlderSingleCompanyLayout) {
  // The data root gets no companies.json, and an accounting.db lies directly in it: that is the
  // older layout, which a first start takes over.
  fs::create_directories(new_root());
  write_legacy_db(new_root() / "accounting.db", "Harbor Supply", /*with_receipts=*/true);
  const std::string att_dir = (new_root() / "attachments").string();
  const std::string rec_dir = (new_root() / "receipts").string();
  {
    RawDb db(new_root() / "accounting.db");
    db.exec_with("INSERT INTO attachments (file_path) VALUES (?1)", att_dir + "/inv-1.pdf");
    // This path lies outside the old attachments folder and must come through unchanged.
    db.exec_with("INSERT INTO attachments (file_path) VALUES (?1)", "/elsewhere/x.pdf");
    db.exec_with("INSERT INTO receipts (file_path) VALUES (?1)", rec_dir + "/r1.jpg");
  }
  write_bytes(new_root() / "attachments" / "inv-1.pdf", "pdf");
  write_bytes(new_root() / "receipts" / "r1.jpg", "jpg");
  // Only the known items of the older layout move; other files in the data root stay where they
  // are.
  write_bytes(new_root() / "notes.txt", "belongs to another feature");

  auto choice = prepare_startup_in(env);
  ASSERT_TRUE(choice) << choice.error().message;
  const CompanyRegistry reg = registry_of(new_root());
  ASSERT_EQ(reg.companies.size(), 1u);
  // The registry takes the name stored in the database that was moved, in place of the usual My
  // Company.
  EXPECT_EQ(reg.companies[0].name, "Harbor Supply");
  const fs::path company = choice->company_dir;
  EXPECT_FALSE(exists_no_follow(new_root() / "accounting.db"));
  EXPECT_FALSE(exists_no_follow(new_root() / "attachments"));
  EXPECT_FALSE(exists_no_follow(new_root() / "receipts"));
  EXPECT_EQ(read_bytes(company / "attachments" / "inv-1.pdf"), "pdf");
  EXPECT_EQ(read_bytes(company / "receipts" / "r1.jpg"), "jpg");
  EXPECT_FALSE(exists_no_follow(company / "backups"));  // there was none to move
  EXPECT_EQ(read_bytes(new_root() / "notes.txt"), "belongs to another feature");
  // The rows must follow the files: the stored path root/attachments/inv-1.pdf becomes
  // root/companies/id/attachments/inv-1.pdf, with the new company's id in its place. Otherwise the
  // entry would point to a file that is gone.
  RawDb db(company / "accounting.db");
  EXPECT_EQ(db.column("SELECT file_path FROM attachments ORDER BY id"),
            (std::vector<std::string>{(company / "attachments").string() + "/inv-1.pdf",
                                      "/elsewhere/x.pdf"}));
  EXPECT_EQ(db.column("SELECT file_path FROM receipts"),
            std::vector<std::string>{(company / "receipts").string() + "/r1.jpg"});
}

TEST_F(StartupTest, ATakenOverDatabaseWithABlankNameGivesMyCompany) {
  fs::create_directories(new_root());
  // move_legacy_layout hands the name over untrimmed, so a name made only of spaces has to be
  // recognised afterwards and counted as no name.
  write_legacy_db(new_root() / "accounting.db", "   ", /*with_receipts=*/false);
  ASSERT_TRUE(prepare_startup_in(env));
  EXPECT_EQ(registry_of(new_root()).companies.at(0).name, "My Company");
}

TEST_F(StartupTest, WithAReadableRegistryTheOlderLayoutIsLeftAlone) {
  write_registry(new_root());
  // The text is not a real database, which does not matter here: a readable registry alone decides
  // that the takeover is not tried.
  write_bytes(new_root() / "accounting.db", "left by an older version");
  auto choice = prepare_startup_in(env);
  ASSERT_TRUE(choice);
  EXPECT_EQ(read_bytes(new_root() / "accounting.db"), "left by an older version");
  EXPECT_FALSE(exists_no_follow(choice->company_dir / "accounting.db"));
}

TEST_F(StartupTest, AMalformedRegistryStillTakesOverALayoutThatIsThere) {
  fs::create_directories(new_root());
  // An unusable list is set aside, and the start then goes on like a first one, so the older
  // layout is still looked for.
  write_bytes(new_root() / "companies.json", "[not a registry]");
  // This has to be a real database, because the new company's name is read from it.
  write_legacy_db(new_root() / "accounting.db", "Old Layout Co", false);
  auto choice = prepare_startup_in(env);
  ASSERT_TRUE(choice);
  EXPECT_EQ(registry_of(new_root()).companies.at(0).name, "Old Layout Co");
  EXPECT_TRUE(fs::exists(choice->company_dir / "accounting.db"));
}
