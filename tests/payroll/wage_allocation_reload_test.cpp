// A draft paycheck's prevailing-wage allocations as the pay-run page sees them: `get_pay_run`
// answers each paycheck's stored allocations, and an edit that sends them back keeps them and the
// pay worked out from them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

class WageAllocationReload : public PayrollTest {
 protected:
  static json input(json more = json::object()) {
    json in = {{"regular_hours", 40}, {"overtime_hours", 0}, {"bonus", 0},
               {"commission", 0},     {"reimbursements", 0}, {"ytd_gross_wages", 0}};
    for (auto& [k, v] : more.items()) in[k] = v;
    return in;
  }
  json update(const json& run_id, std::int64_t employee_id, const json& in) {
    return ok("update_payroll_item",
              {{"payRunId", run_id}, {"employeeId", employee_id}, {"input", in}});
  }
  // The allocations a paycheck record carries (null when the key is missing).
  static json allocations(const json& item) { return item.value("wage_allocations", json()); }
  static const json& item_of(const json& run, std::int64_t employee_id) {
    for (const auto& i : run["items"])
      if (i["employee_id"] == employee_id) return i;
    ADD_FAILURE() << "no paycheck of employee " << employee_id;
    static const json none = json::object();
    return none;
  }
};

TEST_F(WageAllocationReload, GetPayRunAnswersTheStoredAllocationsAndAnEditKeepsThem) {
  const auto eve = employee({{"pay_type", "hourly"}, {"pay_rate", 25}, {"state", "TX"}});
  const auto sam = employee({{"first_name", "Sam"}, {"pay_type", "hourly"}, {"pay_rate", 25},
                             {"state", "TX"}});
  exec("INSERT INTO projects (name) VALUES ('Bridge')");
  const auto bridge = integer("SELECT MAX(id) FROM projects");
  auto run = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"}, {"payPeriodEnd", "2026-03-13"},
                                   {"payDate", "2026-03-13"}, {"employeeIds", {eve, sam}}});
  const auto run_id = run["id"];

  // Every key the page sends, in its order; the second has no project and pays part of its
  // fringe to a plan.
  const json bridge_work = {{"project_id", bridge},       {"description", "Deck"},
                            {"work_state", "NJ"},         {"hours", 6},
                            {"base_rate", 40},            {"health_welfare_rate", 5},
                            {"health_welfare_as_cash", true}, {"pension_rate", 4},
                            {"pension_as_cash", false},   {"training_rate", 0},
                            {"training_as_cash", false},  {"other_fringe_rate", 0},
                            {"other_fringe_as_cash", false}};
  const json yard_work = {{"project_id", nullptr},     {"description", nullptr},
                          {"work_state", nullptr},     {"hours", 2},
                          {"base_rate", 30},           {"health_welfare_rate", 0},
                          {"health_welfare_as_cash", false}, {"pension_rate", 0},
                          {"pension_as_cash", false},  {"training_rate", 1.5},
                          {"training_as_cash", false}, {"other_fringe_rate", 2},
                          {"other_fringe_as_cash", true}};
  const json stored = json::array({bridge_work, yard_work});
  // An allocation without hours is not stored (and adds nothing to the pay).
  json dropped = yard_work;
  dropped["hours"] = 0;
  auto first =
      update(run_id, eve, input({{"wage_allocations", {bridge_work, dropped, yard_work}}}));
  EXPECT_EQ(allocations(first), stored) << "the reply carries what was stored";
  // 6 h × (40 + 5 cash) + 2 h × (30 + 2 cash); the 40 regular hours do not enter the pay.
  const double regular_pay = 6 * 45 + 2 * 32;
  ASSERT_DOUBLE_EQ(first["regular_pay"].get<double>(), regular_pay);

  auto loaded = ok("get_pay_run", {{"id", run_id}});
  const auto& eve_item = item_of(loaded, eve);
  EXPECT_EQ(allocations(eve_item), stored);
  EXPECT_EQ(allocations(item_of(loaded, sam)), json::array());
  // The new key comes last; every key the paycheck had keeps its place before it.
  ASSERT_GE(eve_item.size(), 2u);
  EXPECT_EQ(std::prev(eve_item.end()).key(), "wage_allocations");
  EXPECT_EQ(std::prev(eve_item.end(), 2).key(), "created_at");

  // The page's next edit of the paycheck: only the bonus changes, the allocations go back as given.
  auto edited =
      update(run_id, eve, input({{"bonus", 500}, {"wage_allocations", allocations(eve_item)}}));
  EXPECT_DOUBLE_EQ(edited["regular_pay"].get<double>(), regular_pay);
  EXPECT_DOUBLE_EQ(edited["gross_pay"].get<double>(), first["gross_pay"].get<double>() + 500);
  const auto item_id = eve_item["id"].get<std::int64_t>();
  EXPECT_EQ(text("SELECT group_concat(hours || '@' || base_rate, ' ') FROM (SELECT hours, "
                 "base_rate FROM payroll_wage_allocations WHERE payroll_item_id = ?1 ORDER BY id)",
                 item_id),
            "6.0@40.0 2.0@30.0");
  EXPECT_EQ(allocations(item_of(ok("get_pay_run", {{"id", run_id}}), eve)), stored);

  // A run whose paychecks carry allocations still goes through to the books.
  ok("approve_pay_run", {{"id", run_id}});
  ok("process_pay_run", {{"id", run_id}});
  EXPECT_EQ(allocations(item_of(ok("get_pay_run", {{"id", run_id}}), eve)), stored);
}

}  // namespace
}  // namespace velquorn::test
