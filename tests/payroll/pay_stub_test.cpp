// Pay stub figures: earnings, deductions and adjustments with their year-to-date amounts over
// processed runs of the calendar year, the lines kept and dropped, and the run's leave line.
#include <gtest/gtest.h>

#include <string>

#include "payroll/payroll_fixture.h"
#include "services/payroll/pay_stub_figures.h"
#include "common/money.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::test {
namespace {

namespace ps = paycheck_service;

class PayStubs : public PayrollTest {
 protected:
  static json input(json more = json::object()) {
    json in = {{"regular_hours", 80}, {"overtime_hours", 0}, {"bonus", 0},
               {"commission", 0},     {"reimbursements", 0}, {"ytd_gross_wages", 0}};
    for (auto& [k, v] : more.items()) in[k] = v;
    return in;
  }
  // A run of one paycheck with `in`, processed unless `draft`.
  std::int64_t run(std::int64_t who, const std::string& pay_date, json in, bool draft = false) {
    auto r = ok("create_pay_run", {{"payPeriodStart", "2026-01-01"}, {"payPeriodEnd", pay_date},
                                   {"payDate", pay_date}, {"employeeIds", {who}}});
    const auto id = r["id"].get<std::int64_t>();
    ok("update_payroll_item", {{"payRunId", id}, {"employeeId", who}, {"input", in}});
    if (!draft) {
      ok("approve_pay_run", {{"id", id}});
      ok("process_pay_run", {{"id", id}});
    }
    return id;
  }
  ps::StubFigures stub(std::int64_t run_id, std::int64_t who) {
    auto r = payroll_loaders::load_pay_run_with_items(*db, run_id);
    EXPECT_TRUE(r);
    for (const auto& item : r->items)
      if (item.employee_id == who) {
        auto f = ps::build_stub_figures(*db, *r, item);
        EXPECT_TRUE(f) << f.error().message;
        return f ? *f : ps::StubFigures{};
      }
    ADD_FAILURE() << "no paycheck";
    return {};
  }
  static const ps::StubLine* find(const std::vector<ps::StubLine>& lines, std::string_view label) {
    for (const auto& l : lines)
      if (l.label == label) return &l;
    return nullptr;
  }
};

TEST_F(PayStubs, YearToDateCoversProcessedRunsOfTheYear) {
  const auto who = employee({{"pay_type", "hourly"}, {"pay_rate", 25}, {"state", "TX"}});
  const auto first = run(who, "2026-01-16", input({{"overtime_hours", 4}, {"bonus", 500}, {"cash_tips", 40}}));
  const auto second = run(who, "2026-01-30", input());
  const auto f1 = stub(first, who);
  const auto f2 = stub(second, who);

  const auto* regular = find(f2.earnings, "Regular");
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->hours, 80.0);
  EXPECT_DOUBLE_EQ(regular->current, 2000.00);
  EXPECT_DOUBLE_EQ(regular->ytd, 4000.00);
  // Paid earlier in the year, not now: the line stays with a current amount of 0.
  for (const char* label : {"Bonus", "Overtime", "Cash tips reported"}) {
    const auto* now = find(f2.earnings, label);
    const auto* then = find(f1.earnings, label);
    ASSERT_TRUE(now && then) << label;
    EXPECT_EQ(now->current, 0.0) << label;
    EXPECT_DOUBLE_EQ(now->ytd, then->current) << label;
    EXPECT_FALSE(now->hours) << label;
  }
  EXPECT_EQ(find(f1.earnings, "Overtime")->hours, 4.0);
  EXPECT_FALSE(find(f2.earnings, "Commission"));   // never paid this year
  EXPECT_FALSE(find(f2.earnings, "Other taxable"));  // gross is the listed earnings
  // Cash tips appear twice, with opposite signs.
  const auto* received = find(f1.adjustments, "Cash tips already received");
  ASSERT_TRUE(received);
  EXPECT_DOUBLE_EQ(received->current, -40.00);
  EXPECT_DOUBLE_EQ(find(f2.adjustments, "Cash tips already received")->ytd, -40.00);

  EXPECT_DOUBLE_EQ(f2.gross_total.ytd, f1.gross_total.current + f2.gross_total.current);
  EXPECT_DOUBLE_EQ(f2.net_total.ytd, money::round_cents(f1.net_total.current + f2.net_total.current));
  double deductions = 0;
  for (const auto& l : f2.deductions) deductions += l.current;
  EXPECT_NEAR(deductions, f2.deductions_total.current, 0.005);  // "Other" closes any gap

  // A run in the next year starts over; a draft run leaves its own paycheck out of the year.
  const auto next_year = run(who, "2027-01-08", input());
  EXPECT_FALSE(find(stub(next_year, who).earnings, "Bonus"));
  const auto draft = run(who, "2026-02-13", input({{"bonus", 100}}), true);
  const auto fd = stub(draft, who);
  EXPECT_DOUBLE_EQ(find(fd.earnings, "Bonus")->current, 100.0);
  EXPECT_DOUBLE_EQ(find(fd.earnings, "Bonus")->ytd, 500.0);
  EXPECT_DOUBLE_EQ(fd.gross_total.ytd, f2.gross_total.ytd);
}

TEST_F(PayStubs, LeaveLine) {
  const auto who = employee({{"pay_type", "hourly"}, {"pay_rate", 20}, {"state", "TX"},
                             {"pto_accrual_rate", 3.08}, {"pto_balance", 44.92}, {"sick_balance", 16}});
  const auto id = run(who, "2026-01-16", input({{"regular_hours", 72}, {"vacation_hours", 8}}));
  const auto f = stub(id, who);
  ASSERT_TRUE(f.pto);
  EXPECT_DOUBLE_EQ(f.pto->vacation_accrued, 3.08);
  EXPECT_DOUBLE_EQ(f.pto->vacation_used, 8.0);
  EXPECT_DOUBLE_EQ(f.pto->vacation_left, 40.0);
  EXPECT_DOUBLE_EQ(f.pto->sick_left, 16.0);  // no sick rows: the employee's balance
  EXPECT_EQ(ps::format_pto_summary(*f.pto),
            "Vacation: 3.08 accrued, 8.00 used, 40.00 hours left  \u00b7  Sick: 16.00 hours left");
  EXPECT_EQ(ps::format_pto_summary({0, 0, 12.5, 0, 3}),
            "Vacation: 12.50 hours left  \u00b7  Sick: 3.00 hours left");

  const auto plain = employee({{"first_name", "Al"}, {"pay_type", "hourly"}, {"pay_rate", 20}, {"state", "TX"}});
  EXPECT_FALSE(stub(run(plain, "2026-01-16", input()), plain).pto);
}

}  // namespace
}  // namespace velquorn::test
