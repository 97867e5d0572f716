// The pay run and employee loaders: what empty columns become, how a missing or unreadable
// record is reported, and the digit helpers of the payroll identifiers.
#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "common/ascii.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::test {
namespace {

using models::PayRunStatus;
namespace loaders = payroll_loaders;

// Rows are inserted with SQL instead of through the services, so columns can be left empty or
// given values the services would not write. Tests that leave such rows delete or repair them
// before they end.
class Loaders : public PayrollTest {
 protected:
  std::int64_t pay_run(std::string_view status = "draft") {
    // The growing serial gives each run its own number, so a test can add several.
    exec(fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, "
                     "pay_date, status) VALUES ('PR-{}', '2024-06-01', '2024-06-14', "
                     "'2024-06-15', '{}')",
                     ++serial, status));
    // The highest id is the row just inserted, as these tests add rows one at a time.
    return integer("SELECT MAX(id) FROM pay_runs");
  }
  std::int64_t paycheck(std::int64_t run, std::int64_t employee_id) {
    exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay, net_pay) "
                     "VALUES ({}, {}, 1000, 800)",
                     run, employee_id));
    return integer("SELECT MAX(id) FROM payroll_items");
  }
  int serial = 0;
};

TEST_F(Loaders, PayRunStatusesAreMatchedExactly) {
  struct Case {
    const char* stored;
    PayRunStatus loads_as;
  };
  // A stored status that differs by one capital letter, or isn't known at all, loads as a draft
  // and is not reported as an error.
  for (const Case& c : std::vector<Case>{{"processed", PayRunStatus::Processed},
                                         {"Processed", PayRunStatus::Draft},
                                         {"approved", PayRunStatus::Approved},
                                         {"void", PayRunStatus::Void},
                                         {"finished", PayRunStatus::Draft}}) {
    auto run = loaders::load_pay_run_with_items(*db, pay_run(c.stored));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->status, c.loads_as) << c.stored;
    EXPECT_TRUE(run->items.empty());
    EXPECT_EQ(run->run_type, "regular");
    EXPECT_FALSE(run->journal_entry_id);
  }
  // Hand-made runs that no service would write (a processed run without its entry).
  exec("DELETE FROM pay_runs");
}

TEST_F(Loaders, PaychecksCarryDefaultsAndTheEmployeesName) {
  const auto run = pay_run();
  const auto eve = employee();
  const auto gone = employee({{"first_name", "Gone"}});
  const auto first = paycheck(run, eve);
  paycheck(run, gone);
  // These two values show the fallbacks: an empty bonus loads as 0, and a flag counts as set only
  // when it is exactly 1, so 2 loads as false.
  exec(fmt::format("UPDATE payroll_items SET bonus_pay = NULL, supplemental_flat = 2 WHERE id = {}",
                   first));
  // The second paycheck's employee row disappears (foreign keys off for the fixture only).
  exec("PRAGMA foreign_keys = OFF");
  // The paycheck must outlive its employee for this test, which enforced foreign keys would not
  // allow. They go back on at once, so the later statements run under the usual rules.
  exec(fmt::format("DELETE FROM employees WHERE id = {}", gone));
  exec("PRAGMA foreign_keys = ON");
  auto loaded = loaders::load_pay_run_with_items(*db, run);
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_EQ(loaded->items.size(), 2u);
  // The two paychecks are told apart by id, so the test doesn't depend on the order in which they
  // load.
  const auto& a = loaded->items[0].id == first ? loaded->items[0] : loaded->items[1];
  const auto& b = loaded->items[0].id == first ? loaded->items[1] : loaded->items[0];
  EXPECT_EQ(a.employee_name, "Eve Stone");
  EXPECT_EQ(a.bonus_pay, 0);
  EXPECT_FALSE(a.supplemental_flat);
  EXPECT_EQ(a.gross_pay, 1000);
  // A paycheck whose employee is gone is still loaded, with no name, so the run doesn't silently
  // lose an amount.
  EXPECT_FALSE(b.employee_name);

  exec(fmt::format("UPDATE payroll_items SET supplemental_flat = 1 WHERE id = {}", first));
  auto again = loaders::load_pay_run_with_items(*db, run);
  ASSERT_TRUE(again);
  for (const auto& item : again->items) EXPECT_EQ(item.supplemental_flat, item.id == first);

  // Unlike the bonus, net pay has no fallback. An empty one fails the whole load, where a zero
  // would pass for a real figure.
  exec(fmt::format("UPDATE payroll_items SET net_pay = NULL WHERE id = {}", first));
  auto broken = loaders::load_pay_run_with_items(*db, run);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::Database);
  // Hand-made paychecks whose run totals were never kept.
  exec("DELETE FROM pay_runs");
}

TEST_F(Loaders, MissingRecordsAreNotFoundWithTheirIds) {
  auto run = loaders::load_pay_run_with_items(*db, 999);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().to_string(), "Not found: Pay run 999 not found");
  // The run exists but its status is empty. The loader reports this as not found, whereas the
  // unreadable paycheck in the test above is a database error.
  const auto unreadable = pay_run();
  exec(fmt::format("UPDATE pay_runs SET status = NULL WHERE id = {}", unreadable));
  EXPECT_EQ(loaders::load_pay_run_with_items(*db, unreadable).error().kind, ErrorKind::NotFound);

  auto e = loaders::load_employee(*db, 999);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().to_string(), "Not found: Employee 999 not found");
  // The command passes on the loader's message unchanged.
  EXPECT_EQ(refused("get_employee", {{"id", 999}}), "Not found: Employee 999 not found");
}

TEST_F(Loaders, EmployeesLoadWithDefaultsAndOrderedPayLines) {
  const auto id = employee({{"bank_account_number", "12345678"}, {"bank_routing_number", "021000021"}});
  // Three columns are emptied to show their defaults (1.5, US and pretax), and three get values
  // the loader doesn't recognise. Those load as inactive, biweekly and full time.
  exec(fmt::format("UPDATE employees SET overtime_multiplier = NULL, work_country = NULL, "
                   "health_insurance_pretax = NULL, is_active = 2, pay_frequency = 'fortnightly', "
                   "employment_type = 'seasonal' WHERE id = {}",
                   id));
  const auto acct = account_id(*db, "6000");
  // Inserted out of order on purpose: the line with sort order 1 goes in first and must load last.
  // The other two tie on 0, so the lower id, the line with no account, comes first.
  exec(fmt::format("INSERT INTO employee_pay_lines (employee_id, account_id, sort_order) VALUES "
                   "({0}, {1}, 1), ({0}, NULL, 0), ({0}, {1}, 0)",
                   id, acct));
  auto e = loaders::load_employee(*db, id);
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->overtime_multiplier, 1.5);
  EXPECT_EQ(e->work_country, "US");
  EXPECT_TRUE(e->health_insurance_pretax);
  EXPECT_FALSE(e->is_active);
  EXPECT_EQ(e->pay_frequency, models::PayFrequency::Biweekly);
  EXPECT_EQ(e->employment_type, models::EmploymentType::FullTime);
  // Both bank numbers were given when the employee was created, yet the loaded record carries
  // neither. Code that needs them can't count on this loader.
  EXPECT_FALSE(e->bank_account_number);
  EXPECT_FALSE(e->bank_routing_number);
  ASSERT_EQ(e->pay_lines.size(), 3u);
  // By sort order, then id.
  EXPECT_FALSE(e->pay_lines[0].account_id);
  EXPECT_EQ(e->pay_lines[1].account_id, acct);
  EXPECT_EQ(e->pay_lines[2].account_id, acct);
  // Two lines with one sort order exist only in this hand-made fixture, to show the tie-break;
  // the employee writer never stores them, and the books' rules say so. Nor does it leave a
  // multiplier out: that was a row from before the column had its default.
  exec("DELETE FROM employee_pay_lines");
  exec("UPDATE employees SET overtime_multiplier = 1.5");
}

TEST(AsciiDigits, OnlyTheAsciiDigitsCount) {
  struct Case {
    const char* text;
    bool all_digits;
    const char* kept;
  };
  // The empty text counts as all digits because no character in it breaks the rule, so a caller
  // that needs at least one digit must check for that itself. Bytes outside ASCII are dropped like
  // letters and dashes.
  for (const Case& c : std::vector<Case>{{"0042", true, "0042"},
                                         {"", true, ""},
                                         {"42a", false, "42"},
                                         {" 42", false, "42"},
                                         {"123-45-6789", false, "123456789"},
                                         {"\xd9\xa1\xd9\xa2 7", false, "7"}}) {
    EXPECT_EQ(ascii::is_ascii_digits(c.text), c.all_digits) << c.text;
    EXPECT_EQ(ascii::keep_ascii_digits(c.text), c.kept) << c.text;
  }
}

}  // namespace
}  // namespace velquorn::test
