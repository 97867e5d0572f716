// The automatic backups: when one is due, how the files are named and pruned, what a run records,
// and what saving the schedule accepts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/shared_state.h"
#include "backups/damage_support.h"
#include "db/database.h"
#include "commands/backup/backup_commands.h"
#include "common/file_io.h"
#include "common/clock.h"
#include "common/utc_time.h"
#include "services/backup/backup_files.h"
#include "services/backup/scheduled_backup_service.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using backup::BackupSchedule;

// EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns void.
// After a bad literal the test is marked failed but runs on with the epoch as its time.
clock::TimePoint at(std::string_view rfc3339) {
  auto t = clock::parse_rfc3339(rfc3339);
  EXPECT_TRUE(t) << rfc3339;
  return t.value_or(clock::TimePoint{});
}

// A daily backup is due from 24 - 1 = 23 h after the last attempt and a weekly one from 168 - 1 =
// 167 h, the limit itself included: one nanosecond less than 23 h is still too early.
TEST(BackupDue, FollowsTheLastAttemptByTheIntervalLessAnHour) {
  const auto last = at("2025-03-04T10:00:00+00:00");
  struct Case {
    const char* what;
    bool enabled;
    std::string frequency;
    std::optional<std::string> last_backup_at;
    clock::TimePoint now;
    bool due;
  };
  // A stored time that can't be read counts as no backup at all. The row without an offset shows
  // it: the time is the same as `now`, so had it been read as UTC, 0 h would have passed and
  // nothing would be due. An attempt in the future holds backups off until 23 h after it: 5 March
  // 10:00 is last + 24 h, so the next is due at last + 47 h.
  const std::vector<Case> cases = {
      {"off", false, "daily", std::nullopt, last + 1000h, false},
      {"never backed up", true, "daily", std::nullopt, last, true},
      {"daily, 22 h 59 min after", true, "daily", "2025-03-04T10:00:00+00:00", last + 22h + 59min, false},
      {"daily, 23 h after", true, "daily", "2025-03-04T10:00:00+00:00", last + 23h, true},
      {"daily, a nanosecond short of 23 h", true, "daily", "2025-03-04T10:00:00+00:00",
       last + 23h - 1ns, false},
      {"weekly, 166 h 59 min after", true, "weekly", "2025-03-04T10:00:00+00:00", last + 166h + 59min, false},
      {"weekly, 167 h after", true, "weekly", "2025-03-04T10:00:00+00:00", last + 167h, true},
      {"monthly counts as daily", true, "monthly", "2025-03-04T10:00:00+00:00", last + 23h, true},
      {"Weekly in capitals counts as daily", true, "Weekly", "2025-03-04T10:00:00+00:00", last + 23h, true},
      {"the last attempt in the future", true, "daily", "2025-03-10T10:00:00+00:00", last + 24h, false},
      {"the future attempt passed by 23 h", true, "daily", "2025-03-05T10:00:00+00:00", last + 47h, true},
      {"SQLite's own form, no offset", true, "daily", "2025-03-04 10:00:00", last, true},
      {"not a time", true, "daily", "yesterday", last, true},
      {"another offset", true, "daily", "2025-03-04T05:00:00-05:00", last + 23h, true},
  };
  for (const auto& c : cases) {
    BackupSchedule s;
    s.enabled = c.enabled;
    s.frequency = c.frequency;
    s.last_backup_at = c.last_backup_at;
    EXPECT_EQ(backup::is_backup_due(s, c.now), c.due) << c.what;
  }
}

// The fraction is written with three, six or nine digits, the shortest of these that loses
// nothing: 100 ms gives .100, 1 us gives .000001. The table adds single nanoseconds without a
// cast, so TimePoint has to count in nanoseconds for this to compile.
TEST(BackupTimestamps, CarryAFractionOnlyWhenThereIsOne) {
  const auto second = at("2025-03-04T23:05:07+00:00");
  const std::vector<std::pair<clock::TimePoint, std::string>> cases = {
      {second, "2025-03-04T23:05:07+00:00"},
      {second + 123ms, "2025-03-04T23:05:07.123+00:00"},
      {second + 100ms, "2025-03-04T23:05:07.100+00:00"},
      {second + 123456us, "2025-03-04T23:05:07.123456+00:00"},
      {second + 1us, "2025-03-04T23:05:07.000001+00:00"},
      {second + 123456789ns, "2025-03-04T23:05:07.123456789+00:00"},
      {second + 1ns, "2025-03-04T23:05:07.000000001+00:00"},
  };
  for (const auto& [when, text] : cases) {
    EXPECT_EQ(clock::rfc3339_utc(when), text);
    // Read back, the text must give the same instant to the nanosecond, since a stored time is
    // later compared with the clock.
    EXPECT_EQ(clock::parse_rfc3339(text), when) << text;
  }
  // The reader is looser than the writer: a small t or a space may part date and time, and Z may
  // be written in either case.
  EXPECT_EQ(clock::parse_rfc3339("2025-03-04t23:05:07Z"), second);
  EXPECT_EQ(clock::parse_rfc3339("2025-03-04 23:05:07z"), second);
}

// Runs the backup commands against a real company database in a temporary folder. Tests go through
// the command table with ok() and refused(), and call the backup functions directly where they
// need a path, an error or a second thread.
class ScheduledBackups : public test::CommandDbTest {
 protected:
  // The order matters: the folder must exist before the database is made in it, and the commands
  // are registered before the table is frozen.
  void SetUp() override {
    // A company folder named as the program names them, by the company's id.
    company = dir / "0b6f3c52-0c1e-4d4a-9a51-3f0f6c1d2e01";
    fs::create_directories(company);
    db = test::fresh_company(company);
    states.manage(shared_db_view());
    states.manage(std::make_shared<app::CompanyDir>(company));
    register_backup_commands(table);
    table.freeze();
  }
  // The pinned clock is held outside the fixture, so without this reset it would carry over into
  // the next test of the same process.
  void TearDown() override { clock::set_fixed(std::nullopt); }

  // The name is bound, so quotes and odd characters reach the table as they are. A failed ASSERT
  // leaves only this helper, not the calling test. The lock taken here ends with the function,
  // before the caller starts a backup.
  void name_company(const std::string& name) {
    auto c = db->lock();
    auto st = c.prepare("UPDATE company_settings SET company_name = ?1");
    ASSERT_TRUE(st);
    st->bind_all(name);
    ASSERT_TRUE(st->run());
  }
  // Pins the clock to a local wall time, so the stamp in the name is known.
  void local_clock(int year, unsigned month, unsigned day, unsigned h, unsigned m, unsigned s) {
    // mktime reads these fields as local time, so the stamp in a file name is the same in whatever
    // time zone the test runs, while the UTC time stored for the same run differs from zone to
    // zone.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = static_cast<int>(month) - 1;
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(h);
    tm.tm_min = static_cast<int>(m);
    tm.tm_sec = static_cast<int>(s);
    // Lets mktime work out whether summer time applies. The zero from `tm{}` would claim standard
    // time, and on a summer date the clock would come out an hour late: 23:05 would turn into
    // 00:05 of the next day.
    tm.tm_isdst = -1;
    clock::set_fixed(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
  }
  // A whole backup of this company at `file`, written at `when`.
  void plant_backup(const fs::path& file, fs::file_time_type when = fs::file_time_type::clock::now()) {
    // The source is made once per test and copied from then on, so later planted files hold the
    // company as it was at the first call, not at the latest.
    const fs::path made = dir / "planted-source.db";
    if (!fs::exists(made)) { ASSERT_TRUE(backup::vacuum_into(*db, made)); }
    fs::copy_file(made, file, fs::copy_options::overwrite_existing);
    // Set after the copy, because writing the file gives it a fresh time. Tests that plant older
    // backups depend on this time for their order.
    fs::last_write_time(file, when);
  }
  // A set, since a directory is listed in no fixed order. Comparing whole sets also catches a file
  // that should not be there, not just one that is missing.
  std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  // The first eight characters of this folder's name, 0b6f3c52, are the tag that scheduled backup
  // names carry.
  fs::path company;
};

TEST_F(ScheduledBackups, NamesCarryTheCompanyNameCutAndItsTag) {
  struct Case {
    std::string company_name;
    std::string prefix;
  };
  // A run of characters other than plain letters and digits turns into one dash, and dashes at the
  // ends are dropped: "Café Olé" loses both accented letters and the dash at its end. A name with
  // nothing left falls back to "Velquorn". The cut to 40 comes after the trimming: three times
  // "Abcdefghij-" is 33, "Abcdef" makes 39, and the dash that is the 40th character stays.
  const std::vector<Case> cases = {
      {"Acme Hardware, Inc.", "Acme-Hardware-Inc"},
      {"Café Olé", "Caf-Ol"},
      {"My Company", "My-Company"},
      {"  --Smith & Sons!!  ", "Smith-Sons"},
      {"!!!…???", "Velquorn"},
      {"", "Velquorn"},
      // 40 characters end in "-" once the name is cleaned.
      {"Abcdefghij Abcdefghij Abcdefghij Abcdefg Tail", "Abcdefghij-Abcdefghij-Abcdefghij-Abcdefg"},
      {"Abcdefghij Abcdefghij Abcdefghij Abcdef Tail", "Abcdefghij-Abcdefghij-Abcdefghij-Abcdef-"},
  };
  for (const auto& c : cases) {
    name_company(c.company_name);
    EXPECT_EQ(backup::backup_file_prefix(*db), c.prefix) << c.company_name;
    // The tag follows the name, so two companies of the same name can share a folder and still be
    // told apart.
    EXPECT_EQ(backup::scheduled_name_start(*db), c.prefix + "-0b6f3c52_") << c.company_name;
  }

  name_company("Acme Hardware, Inc.");
  local_clock(2025, 3, 4, 23, 5, 7);
  // There is no schedule row at this point, so the run falls back to the `Backups` folder inside
  // the company's own.
  const json made = ok("run_scheduled_backup_now");
  EXPECT_EQ(fs::path(made["path"].get<std::string>()),
            company / "Backups" / "Acme-Hardware-Inc-0b6f3c52_2025-03-04_230507.db");
}

TEST_F(ScheduledBackups, ARunCopiesChecksPrunesAndRecordsItsStart) {
  // No schedule row: the check answers null and writes nothing.
  EXPECT_TRUE(ok("run_scheduled_backup_if_due").is_null());
  // Merely asking whether a backup is due must not leave a schedule behind.
  EXPECT_EQ(count("backup_schedule"), 0);

  name_company("Acme Hardware, Inc.");
  local_clock(2025, 3, 4, 23, 5, 7);
  // The clock is pinned, so this is exactly the time the run will record and the two can be
  // compared for equality.
  const auto started = clock::now();
  const json made = ok("run_scheduled_backup_now");
  // A vector, so the order of the keys is checked along with their names.
  EXPECT_EQ(test::keys_of(made), (std::vector<std::string>{"path", "size_bytes", "integrity_ok", "timestamp"}));
  EXPECT_TRUE(made["integrity_ok"].get<bool>());
  const fs::path file = made["path"].get<std::string>();
  EXPECT_EQ(made["size_bytes"].get<std::uint64_t>(), fs::file_size(file));
  EXPECT_EQ(backup::verify_database_file(file), true);

  const json schedule = ok("get_backup_schedule");
  EXPECT_EQ(test::keys_of(schedule),
            (std::vector<std::string>{"enabled", "folder", "frequency", "keep_count", "last_backup_at",
                                      "last_backup_path", "last_error", "effective_folder",
                                      "next_due_at", "backups"}));
  // A run asked for by hand works with the schedule off and is still recorded. While it is off
  // there is no next due time, even though a last backup is known.
  EXPECT_FALSE(schedule["enabled"].get<bool>());
  EXPECT_EQ(schedule["last_backup_at"], clock::rfc3339_utc(started));
  EXPECT_EQ(schedule["last_backup_path"], file.string());
  EXPECT_TRUE(schedule["last_error"].is_null());
  EXPECT_TRUE(schedule["next_due_at"].is_null());
  EXPECT_EQ(schedule["effective_folder"], (company / "Backups").string());
  ASSERT_EQ(schedule["backups"].size(), 1u);
  EXPECT_EQ(schedule["backups"][0]["path"], file.string());

}

// Runs in one second each land under a name of their own, numbered after the first, the newest
// sorting first; a run that fails records its error but leaves the last backup's time and path.
TEST_F(ScheduledBackups, RunsInOneSecondAllLandAndAFailureIsNoLastBackup) {
  name_company("Acme");
  // Five is just enough for this test: three runs here and two from the threads below. With a
  // smaller count, pruning would remove files the test still wants to open.
  exec("INSERT INTO backup_schedule (id, enabled, keep_count) VALUES (1, 1, 5)");
  local_clock(2025, 3, 4, 23, 5, 7);
  std::vector<std::string> made;
  for (int i = 0; i < 3; ++i) made.push_back(ok("run_scheduled_backup_now")["path"].get<std::string>());
  const fs::path folder = company / "Backups";
  // The first file has no number and the second is already _02, so the suffix counts files in that
  // second, starting from the plain name.
  EXPECT_EQ(made, (std::vector<std::string>{(folder / "Acme-0b6f3c52_2025-03-04_230507.db").string(),
                                            (folder / "Acme-0b6f3c52_2025-03-04_230507_02.db").string(),
                                            (folder / "Acme-0b6f3c52_2025-03-04_230507_03.db").string()}));
  for (const auto& file : made) EXPECT_EQ(backup::verify_database_file(file), true) << file;
  const json schedule = ok("get_backup_schedule");
  ASSERT_EQ(schedule["backups"].size(), 3u);
  EXPECT_EQ(schedule["backups"][0]["path"], made.back());
  EXPECT_EQ(schedule["last_backup_path"], made.back());

  // Two at once from two threads, in the same second again: both land, apart.
  local_clock(2025, 3, 4, 23, 5, 8);
  // Both slots start out as errors, so a run that never stored its result fails the checks below.
  // The vector has its full size before the threads start, and each thread writes only its own
  // element, so no lock is needed.
  std::vector<Result<backup::BackupRunResult>> together(2, std::unexpected(AppError::other("not run")));
  {
    // The jthreads join when the block closes. Reading `together` before that would race with the
    // runs.
    std::jthread a([&] { together[0] = backup::run_scheduled_backup_now(*db); });
    std::jthread b([&] { together[1] = backup::run_scheduled_backup_now(*db); });
  }
  ASSERT_TRUE(together[0]) << together[0].error().message;
  ASSERT_TRUE(together[1]) << together[1].error().message;
  EXPECT_NE(together[0]->path, together[1]->path);
  for (const auto& run : together) EXPECT_EQ(backup::verify_database_file(run->path), true) << run->path;

  // A failure: the error is recorded, the last backup stays the last one made.
  const std::string last_at = text("SELECT last_backup_at FROM backup_schedule").value_or("");
  const std::string last_path = text("SELECT last_backup_path FROM backup_schedule").value_or("");
  // A plain file stands where the folder's parent should be, so creating the folder fails for an
  // administrator too, which permission bits would not ensure.
  std::ofstream(dir / "a file") << "x";
  exec(("UPDATE backup_schedule SET folder = '" + (dir / "a file" / "inside").string() + "'").c_str());
  // A day later than the good runs, so that a last_backup_at wrongly moved by the failure would
  // differ from the one read above.
  local_clock(2025, 3, 5, 23, 5, 8);
  const std::string why = refused("run_scheduled_backup_now");
  EXPECT_EQ(text("SELECT last_error FROM backup_schedule"), why);
  EXPECT_EQ(text("SELECT last_backup_at FROM backup_schedule"), last_at);
  EXPECT_EQ(text("SELECT last_backup_path FROM backup_schedule"), last_path);
  // Guards the comparison itself: if the kept time and the failed run's time were equal, the
  // checks above would prove nothing.
  EXPECT_NE(last_at, clock::rfc3339_utc(clock::now()));
}

TEST_F(ScheduledBackups, PruningKeepsThisCompanysNewestAndNothingElse) {
  name_company("Acme");
  const fs::path folder = dir / "shared folder";
  fs::create_directories(folder);
  exec(("INSERT INTO backup_schedule (id, enabled, folder, keep_count) VALUES (1, 1, '" +
        folder.string() + "', 3)").c_str());
  // The stream is a temporary, closed at the end of the statement, so the byte is on disk before
  // the run looks at the folder.
  const auto plant = [&](const std::string& name) { std::ofstream(folder / name) << "x"; };
  for (const char* day : {"01", "02", "03", "04", "05"})
    plant_backup(folder / (std::string("Acme-0b6f3c52_2025-03-") + day + "_090000.db"));
  // A second company of the same name, and files that only look alike.
  const std::vector<std::string> others = {
      "Acme-7d2e9a10_2025-03-01_090000.db", "Acme-7d2e9a10_2025-03-02_090000.db",
      "acme-0b6f3c52_2025-03-01_090000.db", "Acme-0b6f3c52_2025-03-01_090000.db.part",
      "Acme-0b6f3c52_2025-03-01_090000.DB", "Acme_2025-03-01_090000.db", "notes.txt"};
  for (const auto& n : others) plant(n);

  local_clock(2025, 3, 6, 9, 0, 0);
  const json made = ok("run_scheduled_backup_now");
  std::set<std::string> expected(others.begin(), others.end());
  // Five planted and one new make six; keeping three leaves the 6th, 5th and 4th of March. The new
  // backup counts towards the number kept.
  expected.insert({"Acme-0b6f3c52_2025-03-06_090000.db", "Acme-0b6f3c52_2025-03-05_090000.db",
                   "Acme-0b6f3c52_2025-03-04_090000.db"});
  EXPECT_EQ(names_in(folder), expected);

  // Keep 0 (stored by hand; the save refuses it) keeps the newest one.
  exec("UPDATE backup_schedule SET keep_count = 0");
  local_clock(2025, 3, 7, 9, 0, 0);
  ok("run_scheduled_backup_now");
  // The three kept before and the new one make four, and only the new one stays. Taking 0
  // literally would delete the backup just made.
  expected.erase("Acme-0b6f3c52_2025-03-06_090000.db");
  expected.erase("Acme-0b6f3c52_2025-03-05_090000.db");
  expected.erase("Acme-0b6f3c52_2025-03-04_090000.db");
  expected.insert("Acme-0b6f3c52_2025-03-07_090000.db");
  EXPECT_EQ(names_in(folder), expected);
  EXPECT_TRUE(test::books_invariants(*db));
}

TEST_F(ScheduledBackups, TheCheckMakesABackupOnlyWhenDue) {
  clock::set_fixed(at("2025-03-04T10:00:00+00:00"));
  // From 11:00:01 to 10:00:00 the next day is 22 h 59 min 59 s, one second short of the 23 h a
  // daily backup waits.
  exec("INSERT INTO backup_schedule (id, enabled, last_backup_at) VALUES (1, 1, '2025-03-03T11:00:01+00:00')");
  EXPECT_TRUE(ok("run_scheduled_backup_if_due").is_null());
  // The time shown is the full 24 h after the last backup, an hour later than the moment the check
  // starts to say yes.
  EXPECT_EQ(ok("get_backup_schedule")["next_due_at"], "2025-03-04T11:00:01+00:00");

  // Exactly 23 h after the last backup, the first moment it is due.
  clock::set_fixed(at("2025-03-04T10:00:01+00:00"));
  const json made = ok("run_scheduled_backup_if_due");
  ASSERT_TRUE(made.is_object());
  EXPECT_EQ(text("SELECT last_backup_at FROM backup_schedule"), "2025-03-04T10:00:01+00:00");
  // The run moved last_backup_at to now, so a second check at the same instant finds 0 h gone by.
  EXPECT_TRUE(ok("run_scheduled_backup_if_due").is_null());
}

TEST_F(ScheduledBackups, AFolderThatCannotBeMadeIsRecordedAsTheFailure) {
  std::ofstream(dir / "a file") << "x";
  const std::string blocked = (dir / "a file" / "inside").string();
  // An earlier path but no time is stored, so the checks below can tell "left alone" from
  // "cleared" for the path and from "filled in" for the time.
  exec(("INSERT INTO backup_schedule (id, enabled, folder, last_backup_path) VALUES (1, 1, '" +
        blocked + "', '/earlier.db')").c_str());
  const std::string why = refused("run_scheduled_backup_now");
  // Only the start is compared, because the reason after the colon may differ from system to
  // system.
  EXPECT_TRUE(why.starts_with("Couldn't use the backup folder " + blocked + ": ")) << why;
  EXPECT_EQ(text("SELECT last_error FROM backup_schedule"), why);
  EXPECT_EQ(text("SELECT last_backup_path FROM backup_schedule"), "/earlier.db");
  EXPECT_FALSE(text("SELECT last_backup_at FROM backup_schedule").has_value());
}

TEST_F(ScheduledBackups, AQuoteInTheFolderNameIsBoundNotPasted) {
  const fs::path folder = dir / "O'Brien's backups";
  // Starts from what the command returned, computed fields included, and sends it back changed, as
  // a settings form would.
  json schedule = ok("get_backup_schedule");
  schedule["enabled"] = true;
  // Blanks and tabs around the folder are trimmed, while the space and the apostrophe inside it
  // stay. Pasted into SQL, that apostrophe would end the string early.
  schedule["folder"] = "  " + folder.string() + " \t";
  const json saved = ok("save_backup_schedule", {{"schedule", schedule}});
  EXPECT_EQ(saved["folder"], folder.string());
  const json made = ok("run_scheduled_backup_now");
  EXPECT_EQ(fs::path(made["path"].get<std::string>()).parent_path(), folder);
  EXPECT_EQ(backup::verify_database_file(made["path"].get<std::string>()), true);
}

TEST_F(ScheduledBackups, SavingChecksInOrderAndStoresNothingRefused) {
  exec("INSERT INTO backup_schedule (id, enabled, folder, frequency, keep_count, last_backup_at) "
       "VALUES (1, 0, '/kept', 'weekly', 7, '2025-01-01T00:00:00+00:00')");
  // A picture of the stored rows, compared after every refusal, so a save that wrote something
  // before it refused is caught wherever it wrote.
  const auto before = test::stored_rows(*db);
  std::ofstream(dir / "plain file") << "x";
  const fs::path read_only = dir / "read-only";
  fs::create_directories(read_only);
  ::chmod(read_only.c_str(), 0555);
  // Permission bits don't stop root, so under root the read-only folder would be accepted. Asking
  // the system keeps that case out of the table when it can't be refused.
  const bool root_writes_anyway = ::access(read_only.c_str(), W_OK) == 0;
  struct Case {
    const char* what;
    json schedule;
    std::string refusal_start;
  };
  // The frequency is checked first, then the count, and both even when the schedule is off; the
  // folder cases below all have it on. 0 and 366 lie just outside the range, and the saves further
  // down accept 1 and 365.
  std::vector<Case> cases = {
      {"Daily in capitals", {{"enabled", false}, {"frequency", "Daily"}, {"keep_count", 5}}, "Choose daily or weekly."},
      {"monthly", {{"enabled", false}, {"frequency", "monthly"}, {"keep_count", 5}}, "Choose daily or weekly."},
      {"both wrong: the frequency first", {{"enabled", true}, {"frequency", "hourly"}, {"keep_count", 0}},
       "Choose daily or weekly."},
      {"keep 400", {{"enabled", false}, {"frequency", "weekly"}, {"keep_count", 400}}, "Keep between 1 and 365 backups."},
      {"keep 0", {{"enabled", false}, {"frequency", "daily"}, {"keep_count", 0}}, "Keep between 1 and 365 backups."},
      {"keep -5", {{"enabled", false}, {"frequency", "daily"}, {"keep_count", -5}}, "Keep between 1 and 365 backups."},
      {"keep 366", {{"enabled", false}, {"frequency", "daily"}, {"keep_count", 366}}, "Keep between 1 and 365 backups."},
      {"a folder under a file",
       {{"enabled", true}, {"frequency", "daily"}, {"keep_count", 5}, {"folder", (dir / "plain file" / "x").string()}},
       "Couldn't use the folder " + (dir / "plain file" / "x").string() + ": "},
      // Beside the books, where a restore takes nothing from, under any spelling of the folder.
      {"the company folder itself",
       {{"enabled", true}, {"frequency", "daily"}, {"keep_count", 5}, {"folder", company.string()}},
       "The folder " + company.string() + " holds Velquorn's own data"},
      {"the company folder spelt with a trailing dot",
       {{"enabled", true}, {"frequency", "daily"}, {"keep_count", 5}, {"folder", (company / ".").string()}},
       "The folder " + (company / ".").string() + " holds Velquorn's own data"},
  };
  // The system's own folders take no file from anyone, an administrator included.
  cases.push_back({"a system folder",
                   {{"enabled", true}, {"frequency", "daily"}, {"keep_count", 5}, {"folder", "/proc/sys"}},
                   "Can't write to the folder /proc/sys: "});
  if (!root_writes_anyway)
    cases.push_back({"a folder that takes no file",
                     {{"enabled", true}, {"frequency", "daily"}, {"keep_count", 5}, {"folder", read_only.string()}},
                     "Can't write to the folder " + read_only.string() + ": "});
  for (const auto& c : cases) {
    const std::string why = refused("save_backup_schedule", {{"schedule", c.schedule}});
    EXPECT_TRUE(why.starts_with(c.refusal_start)) << c.what << ": " << why;
    EXPECT_EQ(test::stored_rows(*db), before) << c.what;
  }
  ::chmod(read_only.c_str(), 0755);
  // Testing whether the folder can be written must leave nothing in it, also when the test fails.
  // It is made writable again first so the cleanup can remove it.
  EXPECT_TRUE(fs::is_empty(read_only));

  // Off: any folder is stored untested. Computed fields sent back have no effect.
  json off = {{"enabled", false}, {"frequency", "daily"}, {"keep_count", 1}, {"folder", "/no/such/drive"},
              {"last_backup_at", "1999-01-01T00:00:00+00:00"}, {"next_due_at", "x"}, {"backups", json::array()}};
  json saved = ok("save_backup_schedule", {{"schedule", off}});
  EXPECT_EQ(saved["effective_folder"], "/no/such/drive");
  // Still the time stored at the start, not the 1999 one sent in: only a run may move it.
  EXPECT_EQ(saved["last_backup_at"], "2025-01-01T00:00:00+00:00");
  EXPECT_EQ(saved["keep_count"], 1);
  EXPECT_FALSE(fs::exists("/no/such/drive"));

  // Blank folder: the default beside the company; on, the folder is made and the test file gone.
  json on = {{"enabled", true}, {"frequency", "weekly"}, {"keep_count", 365}, {"folder", "   "}};
  saved = ok("save_backup_schedule", {{"schedule", on}});
  // A folder of blanks is stored as null, not as text, and effective_folder then gives the default
  // in its place.
  EXPECT_TRUE(saved["folder"].is_null());
  EXPECT_EQ(saved["effective_folder"], (company / "Backups").string());
  EXPECT_TRUE(fs::is_directory(company / "Backups"));
  EXPECT_TRUE(fs::is_empty(company / "Backups"));
  // Weekly, counted from the stored 1 January: seven days on is 8 January, though the frequency
  // was changed twice on the way.
  EXPECT_EQ(saved["next_due_at"], "2025-01-08T00:00:00+00:00");

  // A record without a required field is refused before anything runs.
  const std::string missing = refused("save_backup_schedule", {{"schedule", {{"enabled", true}, {"keep_count", 3}}}});
  EXPECT_NE(missing.find("frequency"), std::string::npos) << missing;
}

TEST_F(ScheduledBackups, VerifiedBackupsAreNamedListedAndTrimmedToTen) {
  // Eleven earlier ones, written an hour apart.
  const fs::path folder = company / "backups";
  // Verified backups live in `backups`, scheduled ones by default in `Backups`; where file names
  // are case-sensitive these are two folders.
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 11; ++i) {
    // Names and times disagree on purpose of the checks below: i = 10 gives 20240100_010000,
    // second by name, yet it is the newest planted file by its time, 14 h old against 24 h for i =
    // 0.
    const fs::path p = folder / ("accounting_backup_2024010" + std::to_string(i % 10) + "_0" +
                                 std::to_string(i / 10) + "0000.db");
    plant_backup(p, now - std::chrono::hours(24 - i));
  }
  // A scheduled backup in the same folder. Trimming and pruning of verified backups must pass it
  // over, even when asked to keep none.
  std::ofstream(folder / "Acme-0b6f3c52_2025-03-01_090000.db") << "scheduled";
  local_clock(2025, 3, 4, 23, 5, 7);
  const json made = ok("create_verified_backup");
  EXPECT_EQ(fs::path(made["path"].get<std::string>()), folder / "accounting_backup_20250304_230507.db");
  EXPECT_TRUE(made["integrity_ok"].get<bool>());
  const json listed = ok("list_backups");
  // Eleven planted and one new make twelve, trimmed to ten as part of making the backup.
  ASSERT_EQ(listed.size(), 10u);
  EXPECT_EQ(listed[0]["path"], made["path"]);
  EXPECT_TRUE(fs::exists(folder / "Acme-0b6f3c52_2025-03-01_090000.db"));
  // The oldest two went.
  EXPECT_FALSE(fs::exists(folder / "accounting_backup_20240100_000000.db"));
  // This one shows that age goes by the file's time. Sorted by name, 20240100_010000 would have
  // gone in its place.
  EXPECT_FALSE(fs::exists(folder / "accounting_backup_20240101_000000.db"));

  // The answer is the number of files removed: ten less three is seven, and a second call finds
  // nothing more to do.
  EXPECT_EQ(ok("prune_backups", {{"keepCount", 3}}), 7);
  EXPECT_EQ(ok("prune_backups", {{"keepCount", 3}}), 0);
  EXPECT_EQ(ok("list_backups")[0]["path"], made["path"]);
  for (const json& bad : {json(-1), json(2.5), json(nullptr)})
    EXPECT_FALSE(call("prune_backups", {{"keepCount", bad}}).ok) << bad;
  // Here 0 means keep none and clears the last three, unlike the schedule's count, where a stored
  // 0 still keeps the newest.
  EXPECT_EQ(ok("prune_backups", {{"keepCount", 0}}), 3);
  EXPECT_TRUE(fs::exists(folder / "Acme-0b6f3c52_2025-03-01_090000.db"));
  EXPECT_EQ(ok("check_database_integrity"), true);
}

// What a verified backup killed at each of its moments leaves: a copy cut short and a whole copy
// not yet checked, both under the temporary name, and a checked backup whose pruning never ran.
// Files an older way of writing left under a backup's own name (empty, half-written, newest of
// all) are no backups either. Listing and pruning see only the whole ones, and the next start
// clears the temporary files.
TEST_F(ScheduledBackups, AKillInsideAVerifiedBackupNeverCostsTheLastGoodOne) {
  const fs::path folder = company / "backups";
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  // The two whole backups are 30 and 20 hours old while the damaged files below are written now.
  // If those counted, keeping one would delete both good copies.
  plant_backup(folder / "accounting_backup_20250301_090000.db", now - std::chrono::hours(30));
  plant_backup(folder / "accounting_backup_20250302_090000.db", now - std::chrono::hours(20));
  const std::string whole = test::file_bytes(folder / "accounting_backup_20250302_090000.db");
  std::ofstream(folder / ".velquorn-backup-accounting_backup_20250303_090000.db.part", std::ios::binary)
      << whole.substr(0, whole.size() / 2);
  std::ofstream(folder / ".velquorn-backup-accounting_backup_20250303_090001.db.part", std::ios::binary) << whole;
  std::ofstream(folder / "accounting_backup_20250303_090002.db") << "";
  // This file and the next still begin with SQLite's header, so looking at the opening bytes alone
  // would take them for databases.
  std::ofstream(folder / "accounting_backup_20250303_090003.db", std::ios::binary) << whole.substr(0, whole.size() / 3);
  std::ofstream(folder / "accounting_backup_20250303_090004.db", std::ios::binary) << whole.substr(0, 100);

  const json listed = ok("list_backups");
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(fs::path(listed[0]["path"].get<std::string>()).filename(), "accounting_backup_20250302_090000.db");
  // One removed, the older whole backup. The three damaged files are neither counted towards the
  // one kept nor deleted.
  EXPECT_EQ(ok("prune_backups", {{"keepCount", 1}}), 1);
  EXPECT_TRUE(fs::exists(folder / "accounting_backup_20250302_090000.db"));
  EXPECT_FALSE(fs::exists(folder / "accounting_backup_20250301_090000.db"));
  EXPECT_EQ(ok("prune_backups", {{"keepCount", 0}}), 1);
  EXPECT_EQ(ok("list_backups").size(), 0u);

  // A new backup goes in whole; the next start clears what the kills left under the temporary name.
  local_clock(2025, 3, 4, 9, 0, 0);
  const json made = ok("create_verified_backup");
  EXPECT_TRUE(backup::is_whole_backup(made["path"].get<std::string>()));
  test::start_again_quietly(company, dir.path());
  // The start removed both .part files but left the damaged ones under backup names where they
  // were.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"accounting_backup_20250303_090002.db",
                                                     "accounting_backup_20250303_090003.db",
                                                     "accounting_backup_20250303_090004.db",
                                                     "accounting_backup_20250304_090000.db"}));
}

// Killed for real at three moments of a run of verified backups: whatever the moment, every file
// under a backup's name is whole, and pruning to one keeps a whole one.
TEST_F(ScheduledBackups, VerifiedBackupsKilledMidWayLeaveOnlyWholeFilesUnderTheirNames) {
  // Enough rows that a copy takes a moment.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
       "INSERT INTO customers (company_name, notes) SELECT 'Customer ' || i, hex(randomblob(400)) FROM n");
  const fs::path folder = company / "backups";
  const fs::path books = company / "accounting.db";
  // Inside the first copy, a few copies on, and later still.
  for (const int wait_ms : {1, 60, 250}) {
    // The child reports through this pipe once its connection is open, so the wait below is
    // measured from then and not from the fork, whose start-up time varies.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's own connection; it says when it has one, then backs up until it is killed.
      ::close(ready[0]);
      // A SQLite connection must not be carried across a fork, so the child opens the books itself
      // rather than using `db`.
      auto own = db::Database::open(books);
      // _exit skips the destructors and the test reporting the child inherited. Its end of the
      // pipe closes with it, so the parent's read returns 0 and the ASSERT there fails instead of
      // hanging; for that the parent must have closed its own write end first.
      if (!own) ::_exit(2);
      (void)!::write(ready[1], "r", 1);
      // Far more rounds than the longest wait is meant to allow, so the kill should land during
      // the work. Results are dropped, since nothing in the child could report them.
      for (int i = 0; i < 1000; ++i) (void)backup::create_verified_backup(**own, company);
      ::_exit(0);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    ::kill(child, SIGKILL);
    // Waits until the child is really gone, so no file changes while the folder is examined, and
    // leaves no zombie behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A kill inside the very first copy may come before the folder exists. With an error code the
    // loop then simply runs zero times, where the other form would throw.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      // Passes over the temporary files, which may well be cut short: their names start with a
      // dot.
      if (!name.starts_with("accounting_backup_")) continue;
      EXPECT_TRUE(backup::is_whole_backup(entry.path())) << name << " after " << wait_ms << " ms";
      // An error while opening counts as a failed check too, through value_or(false).
      EXPECT_EQ(backup::verify_database_file(entry.path()).value_or(false), true) << name;
    }
  }
  const json listed = ok("list_backups");
  ok("prune_backups", {{"keepCount", 1}});
  const json kept = ok("list_backups");
  // If none of the kills left a finished backup, there is nothing to keep and an empty list is
  // right.
  EXPECT_EQ(kept.size(), listed.empty() ? 0u : 1u);
}

// SQLite creates a missing file when opened in its default mode, and an empty database passes its
// integrity check. Opened that way, a lost backup would be reported as good and an empty file left
// in its place.
TEST_F(ScheduledBackups, VerifyingAMissingFileIsAnErrorAndCreatesNothing) {
  const fs::path missing = dir / "missing.db";
  const auto verified = backup::verify_database_file(missing);
  ASSERT_FALSE(verified);
  EXPECT_TRUE(verified.error().message.starts_with("Failed to open backup for verification: "));
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace velquorn
