// Timers on a pinned clock and local zone: the minutes a stop records, pauses and resumes, the
// rate and customer a stop takes, the local date and times of the entry, and a stop that writes
// its entry and deletes its timer together or not at all.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/utc_time.h"
#include "services/time/timer_service.h"
#include "time_tracking/time_tracking_fixture.h"

namespace velquorn::test {
namespace {

using namespace std::chrono;

// 2024-06-10 09:00:00 UTC.
constexpr sys_seconds kTimerStart = sys_days{year{2024} / 6 / 10} + hours{9};

// Tests move time by pinning the clock again between start() and stop(). Nothing waits, so the
// seconds between the two are exact.
class TimersTest : public TimeTrackingTest {
 protected:
  std::int64_t start(json timer = json::object()) {
    // The command refuses a timer without started_at but stores the pinned clock's moment instead
    // of the value sent. A date far from the pinned one would show up at once if it were used.
    if (!timer.contains("started_at")) timer["started_at"] = "2000-01-01T00:00:00.000Z";
    return ok("start_timer", {{"timer", std::move(timer)}}).get<std::int64_t>();
  }
  json stop(std::int64_t id) { return ok("stop_timer", {{"timerId", id}}); }
};

// Seconds are divided by 60 and the rest dropped, so 179 gives 2. Anything below a full minute,
// even 0 seconds, is recorded as 1.
TEST_F(TimersTest, AStopRecordsWholeMinutesRoundedDownAndAtLeastOne) {
  struct Case {
    int seconds;
    int minutes;
  };
  const std::vector<Case> cases = {{0, 1}, {30, 1}, {119, 1}, {120, 2}, {179, 2}, {3599, 59}, {3600, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    pin(kTimerStart);
    const auto id = start();
    pin(kTimerStart + seconds{c.seconds});
    const auto made = stop(id);
    EXPECT_EQ(made["duration_minutes"], c.minutes);
    EXPECT_EQ(made["start_time"], "09:00:00");
    EXPECT_EQ(made["is_billed"], false);
  }
  // Each stop must have removed its own timer.
  EXPECT_EQ(count("active_timers"), 0);
}

TEST_F(TimersTest, PausesStopTheClockAndResumesAddTheirLength) {
  pin(kTimerStart);
  const auto id = start();
  pin(kTimerStart + minutes{10});
  ok("pause_timer", {{"timerId", id}});
  // The pause moment is stored as UTC text without a zone mark, in the same form as started_at.
  EXPECT_EQ(text("SELECT paused_at FROM active_timers WHERE id = ?1", id), "2024-06-10 09:10:00");
  pin(kTimerStart + minutes{20});
  ok("pause_timer", {{"timerId", id}});  // already paused: the first moment stays
  EXPECT_EQ(text("SELECT paused_at FROM active_timers WHERE id = ?1", id), "2024-06-10 09:10:00");
  auto listed = ok("get_active_timers", json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["status"], "paused");
  // It is now 09:20, but a paused timer counts only up to its pause at 09:10: 600 seconds, not
  // 1200.
  EXPECT_EQ(listed[0]["elapsed_seconds"], 600);

  // Stopped an hour after the start while paused: the ten minutes before the pause.
  pin(kTimerStart + hours{1});
  auto made = stop(id);
  EXPECT_EQ(made["duration_minutes"], 10);
  // The end time is the moment of the stop, not of the pause. Duration and end minus start may
  // therefore differ: here 10 minutes against an hour.
  EXPECT_EQ(made["end_time"], "10:00:00");

  // Paused 10:00:00 and resumed 10:05:30: 330 seconds more of pause.
  pin(kTimerStart + hours{1});
  // A second timer starts at 10:00:00, since the first is gone after its stop.
  const auto again = start();
  ok("pause_timer", {{"timerId", again}});
  pin(kTimerStart + hours{1} + seconds{330});
  ok("resume_timer", {{"timerId", again}});
  EXPECT_EQ(integer("SELECT total_paused_seconds FROM active_timers WHERE id = ?1", again), 330);
  EXPECT_EQ(text("SELECT status FROM active_timers WHERE id = ?1", again), "running");
  ok("resume_timer", {{"timerId", again}});  // running: nothing more is added
  EXPECT_EQ(integer("SELECT total_paused_seconds FROM active_timers WHERE id = ?1", again), 330);
  // The clock stands at 11:05:30, 3930 seconds after the start. Less the 330 paused seconds, that
  // leaves 3600.
  pin(kTimerStart + hours{2} + seconds{330});
  EXPECT_EQ(ok("get_active_timers", json::object())[0]["elapsed_seconds"], 3600);

  // More pause than span: 0 working seconds and a stop of one minute.
  exec(fmt::format("UPDATE active_timers SET total_paused_seconds = 999999 WHERE id = {}", again));
  // The difference would be negative here, so it is held at 0, and the stop then raises that to
  // its minimum of one minute.
  EXPECT_EQ(ok("get_active_timers", json::object())[0]["elapsed_seconds"], 0);
  EXPECT_EQ(stop(again)["duration_minutes"], 1);
}

// The employee's rate on the project comes first, then the project's own rate, then none. The
// customer comes from the project alone, so a timer without a project gets neither, even when its
// employee has a rate elsewhere.
TEST_F(TimersTest, AStopIsPricedAtTheStaffRateElseTheProjectsAndTakesTheProjectsCustomer) {
  const auto acme = customer("Acme");
  const auto staff = employee("Ann", "Lee");
  const auto zero = employee("Zed", "Zero");
  const auto gone = employee("Ina", "Active");
  const auto no_rate = employee("Nor", "Ate");
  const auto stranger = employee("Stan", "Ger");
  const auto site = project({{"name", "Site"}, {"hourly_rate", 50}, {"customer_id", acme}});
  const auto unpriced = project({{"name", "Unpriced"}});
  // The rate is taken as json so that null can be sent, which makes a staff row without a rate.
  // That is different from a rate of 0.
  auto assign = [&](std::int64_t who, json rate) {
    ok("assign_employee_to_project", {{"assignment", {{"project_id", site}, {"employee_id", who}, {"hourly_rate", rate}}}});
  };
  assign(staff, 85);
  assign(zero, 0);
  assign(gone, 70);
  // Unassigning leaves the staff row with its rate, and a stop still uses it: the case below
  // expects 70, not the project's 50.
  ok("unassign_employee_from_project", {{"projectId", site}, {"employeeId", gone}});
  assign(no_rate, nullptr);

  struct Case {
    const char* who;
    json timer;
    // For both the rate and the customer, nullopt means the entry must hold null.
    std::optional<double> rate;
    std::optional<std::int64_t> customer;
  };
  // A rate of 0 is a real rate and must not fall through to the project's 50. Ann is assigned to
  // Site only, so on the unpriced project her 85 does not apply and no rate is left.
  const std::vector<Case> cases = {
      {"a staff rate", {{"project_id", site}, {"employee_id", staff}}, 85.0, acme},
      {"a staff rate of 0", {{"project_id", site}, {"employee_id", zero}}, 0.0, acme},
      {"an inactive staff row's rate", {{"project_id", site}, {"employee_id", gone}}, 70.0, acme},
      {"a staff row without a rate", {{"project_id", site}, {"employee_id", no_rate}}, 50.0, acme},
      {"no staff row", {{"project_id", site}, {"employee_id", stranger}}, 50.0, acme},
      {"no employee", {{"project_id", site}}, 50.0, acme},
      {"a project without rate or customer", {{"project_id", unpriced}, {"employee_id", staff}}, std::nullopt,
       std::nullopt},
      {"no project", {{"employee_id", staff}}, std::nullopt, std::nullopt},
  };
  // The clock is pinned once, so each timer starts and stops at the same moment. The durations
  // play no part here.
  pin(kTimerStart);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    const auto made = stop(start(c.timer));
    if (c.rate) EXPECT_EQ(made["hourly_rate"].get<double>(), *c.rate);
    else EXPECT_TRUE(made["hourly_rate"].is_null());
    if (c.customer) EXPECT_EQ(made["customer_id"].get<std::int64_t>(), *c.customer);
    else EXPECT_TRUE(made["customer_id"].is_null());
    // The employee and project are copied from the timer. Where the case names none, value()
    // supplies null, which is what the entry must then hold.
    EXPECT_EQ(made["employee_id"], c.timer.value("employee_id", json(nullptr)));
    EXPECT_EQ(made["project_id"], c.timer.value("project_id", json(nullptr)));
  }
}

// The entry is dated by the local day of the stop, not of the start: from 23:50 to 00:20 in UTC it
// belongs to the 11th, although the start time lies on the 10th.
TEST_F(TimersTest, TheEntryIsDatedAndTimedInTheLocalCalendarWhileTheTimerKeepsUtc) {
  struct Case {
    const char* what;
    sys_seconds started, stopped;
    // Hours the local zone lies behind UTC. With 5, a start at 13:00 UTC is written as 08:00:00.
    int west;
    const char* date;
    const char* start_time;
    const char* end_time;
  };
  const sys_days june10{year{2024} / 6 / 10};
  const std::vector<Case> cases = {
      // 19:00 five hours west of UTC is midnight UTC on the 11th; the books' day is the 10th.
      {"an evening stop west of UTC", june10 + hours{22}, june10 + hours{24}, 5, "2024-06-10", "17:00:00", "19:00:00"},
      {"across midnight UTC in UTC", june10 + hours{23} + minutes{50}, june10 + hours{24} + minutes{20}, 0,
       "2024-06-11", "23:50:00", "00:20:00"},
      {"a morning stop west of UTC", june10 + hours{13}, june10 + hours{14}, 5, "2024-06-10", "08:00:00", "09:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pin(c.started, c.west);
    const auto id = start();
    // The timer row holds the UTC moment whatever the zone; the change to local time comes only
    // when the entry is written.
    EXPECT_EQ(text("SELECT started_at FROM active_timers WHERE id = ?1", id), clock::utc_text(c.started));
    // The zone has to be passed again, because pin() would otherwise set it back to UTC.
    pin(c.stopped, c.west);
    const auto made = stop(id);
    EXPECT_EQ(made["entry_date"], c.date);
    EXPECT_EQ(made["start_time"], c.start_time);
    EXPECT_EQ(made["end_time"], c.end_time);
  }
}

TEST_F(TimersTest, StopAndResumeOfAMissingTimerRefuseWhileTheOthersChangeNothing) {
  pin(kTimerStart);
  // The status sent is not kept: a new timer runs, and its start is the clock's moment.
  const auto id = start({{"status", "paused"}, {"description", "Design"}});
  EXPECT_EQ(text("SELECT status FROM active_timers WHERE id = ?1", id), "running");
  EXPECT_EQ(text("SELECT started_at FROM active_timers WHERE id = ?1", id), "2024-06-10 09:00:00");
  // The stop deletes the timer, which makes its id the one without a row for the calls that
  // follow. The entry count is taken after it, so it already includes this entry.
  stop(id);
  const auto entries = count("time_entries");
  EXPECT_EQ(refused("stop_timer", {{"timerId", id}}), "Not found: Timer not found");
  EXPECT_EQ(refused("resume_timer", {{"timerId", id}}), "Not found: Timer not found");
  EXPECT_EQ(count("time_entries"), entries);
  // Pausing or discarding a timer that is gone answers null as if it had worked, so repeating
  // either call does no harm.
  for (const char* name : {"pause_timer", "discard_timer"}) EXPECT_TRUE(ok(name, {{"timerId", id}}).is_null());
  // An update with an unknown id also answers null, but one without an id is refused.
  EXPECT_TRUE(ok("update_timer", {{"timer", {{"id", id}, {"started_at", "x"}}}}).is_null());
  EXPECT_EQ(refused("update_timer", {{"timer", {{"started_at", "x"}}}}), "Validation error: Timer ID required");
  EXPECT_FALSE(call("start_timer", {{"timer", json::object()}}).ok);
  EXPECT_FALSE(call("start_timer", {{"timer", {{"started_at", "x"}, {"status", "stopped"}}}}).ok);
  // The refused starts must not have left a timer behind.
  EXPECT_EQ(count("active_timers"), 0);
}

TEST_F(TimersTest, UpdateReplacesProjectDescriptionAndBillableOnlyAndTheListFiltersByEmployee) {
  const auto ann = employee("Ann", "Lee");
  const auto site = project({{"name", "Site"}});
  pin(kTimerStart);
  const auto mine = start({{"employee_id", ann}, {"project_id", site}, {"description", "d"}, {"is_billable", false}});
  // One minute between the starts gives the list a definite order, as the latest start comes
  // first.
  pin(kTimerStart + minutes{1});
  const auto nobodys = start();
  // The update names no project, description or billable flag, so they go back to null, null and
  // true. The started_at and employee_id it does send are ignored: the timer keeps 09:00:00 and
  // Ann.
  ok("update_timer", {{"timer", {{"id", mine}, {"started_at", "x"}, {"employee_id", 99}}}});
  const auto all = ok("get_active_timers", json::object());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["id"], nobodys);  // the latest start first
  EXPECT_EQ(all[0]["elapsed_seconds"], 0);
  EXPECT_TRUE(all[1]["project_id"].is_null());
  EXPECT_TRUE(all[1]["description"].is_null());
  EXPECT_EQ(all[1]["is_billable"], true);
  EXPECT_EQ(all[1]["employee_name"], "Ann Lee");
  EXPECT_EQ(all[1]["started_at"], "2024-06-10 09:00:00");
  const auto hers = ok("get_active_timers", {{"employeeId", ann}});
  ASSERT_EQ(hers.size(), 1u);
  EXPECT_EQ(hers[0]["id"], mine);
  // A null employeeId means no filter, so the timer without an employee is listed too.
  EXPECT_EQ(ok("get_active_timers", {{"employeeId", nullptr}}).size(), 2u);
  // Discarding deletes the timer without recording any time.
  ok("discard_timer", {{"timerId", mine}});
  EXPECT_EQ(count("time_entries"), 0);
}

// The stop writes the entry first and deletes the timer second. RAISE(ABORT) undoes only the
// failing statement in SQLite, so the entry disappears only if the stop rolls back its whole
// transaction.
TEST_F(TimersTest, AStopWhoseTimerCannotBeDeletedWritesNoEntry) {
  pin(kTimerStart);
  const auto id = start();
  // A trigger stands in for any failure of the delete after the entry is written.
  exec("CREATE TRIGGER keep_timers BEFORE DELETE ON active_timers BEGIN "
       "SELECT RAISE(ABORT, 'timer is kept'); END");
  pin(kTimerStart + minutes{5});
  EXPECT_FALSE(call("stop_timer", {{"timerId", id}}).ok);
  EXPECT_EQ(count("time_entries"), 0);
  EXPECT_EQ(count("active_timers"), 1);
  exec("DROP TRIGGER keep_timers");
  // The failed stop left the timer as it was, so stopping again at the same pinned moment records
  // the full 5 minutes, and only once.
  EXPECT_EQ(stop(id)["duration_minutes"], 5);
  EXPECT_EQ(refused("stop_timer", {{"timerId", id}}), "Not found: Timer not found");
  EXPECT_EQ(count("time_entries"), 1);
}

// These are plain functions that are given the current moment as an argument, so no database or
// pinned clock is needed.
TEST(TimerTimestamps, StoredAndRfc3339FormsReadAsUtcAndAnythingElseAsNow) {
  // The fallback moment lies years from the moments in the texts, so a text that failed to parse
  // cannot pass for one that was read.
  const auto now = sys_days{year{2030} / 1 / 1} + hours{0};
  const auto nine = sys_days{year{2024} / 6 / 10} + hours{9};
  struct Case {
    const char* text;
    clock::TimePoint expected;
  };
  // An offset is subtracted to reach UTC: 04:00 at -05:00 and 11:30 at +02:30 are both 09:00. The
  // form with a space needs no zone, as that is how timers are stored, but the form with T does. A
  // date that does not exist, such as February 30, counts as unreadable.
  const std::vector<Case> cases = {
      {"2024-06-10 09:00:00", nine},
      {"2024-06-10T09:00:00Z", nine},
      {"2024-06-10t09:00:00.500Z", nine + milliseconds{500}},
      {"2024-06-10T04:00:00-05:00", nine},
      {"2024-06-10 11:30:00+02:30", nine},
      {"2024-06-10T09:00:00", now},
      {"2024-06-10", now},
      {"2024-02-30 09:00:00", now},
      {"garbage", now},
      {"", now},
  };
  for (const auto& c : cases)
    EXPECT_EQ(timer_service::parse_timer_timestamp(c.text, now), c.expected) << c.text;
  // One hour since the start less 300 paused seconds gives 3300.
  EXPECT_EQ(timer_service::compute_elapsed_seconds("2024-06-10 09:00:00", std::nullopt, 300,
                                                   models::TimerStatus::Running, nine + hours{1}),
            3300);
  // A start an hour after the current moment would give -3600, which is held at 0.
  EXPECT_EQ(timer_service::compute_elapsed_seconds("2024-06-10 10:00:00", std::nullopt, 0,
                                                   models::TimerStatus::Running, nine),
            0);
}

}  // namespace
}  // namespace velquorn::test
