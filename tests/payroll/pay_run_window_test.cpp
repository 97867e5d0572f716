// The pay-run detail in windows: walked end to end, the windows hold exactly the whole run's
// paychecks in its order (allocations included), each with the run and the totals of every
// paycheck in whole cents; bad requests are refused.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Stores one approved run of thirteen paychecks and compares windowed reads of it with a single
// full read, which serves as the reference. SetUp keeps the run's id and the two paychecks that
// got allocations, and window() asks for a slice by offset and limit. Expected totals round each
// figure to cents before adding, so they do not drift as a sum of doubles can.
std::int64_t cents(const json& amount) { return std::llround(amount.get<double>() * 100); }

class PayRunWindows : public PayrollTest {
 protected:
  std::int64_t run_id = 0;
  std::int64_t allocated_ids[2] = {};

  // Thirteen paychecks whose figures carry half cents, so a sum of doubles and a sum of cents
  // can part; two of them with wage allocations.
  void SetUp() override {
    PayrollTest::SetUp();
    std::vector<Check> checks;
    for (int k = 0; k < 13; ++k) {
      // Names count down from Emp13 to Emp01 as the employees are created, so order of creation
      // and order of name are opposite.
      const auto id = employee({{"first_name", fmt::format("Emp{:02}", 13 - k)}, {"last_name", "Stone"}});
      const double gross = 1000.105 + 37.5 * k;
      checks.push_back({.employee_id = id,
                        .figures = {{"gross_pay", gross},
                                    {"federal_tax", 100.335},
                                    {"total_deductions", 100.335},
                                    {"net_pay", gross - 100.335},
                                    {"employer_social_security", 62.005},
                                    {"employer_medicare", 14.505},
                                    {"employer_futa", 6},
                                    {"employer_suta", 2.705 + k}}});
    }
    const auto items = pay_run("2026-03-13", checks, "approved");
    // pay_run hands back paycheck ids, so the run's own id is looked up through the first of them.
    run_id = integer(fmt::format("SELECT pay_run_id FROM payroll_items WHERE id = {}", items[0]));
    allocated_ids[0] = items[5];
    allocated_ids[1] = items[12];
    for (std::int64_t id : allocated_ids)
      for (int n = 0; n < 2; ++n)
        exec(fmt::format("INSERT INTO payroll_wage_allocations (payroll_item_id, description, hours, rate, amount) "
                         "VALUES ({}, 'Site {}', 4, 30, 120)",
                         id, n));
  }

  json window(json request) { return ok("get_pay_run", {{"id", run_id}, {"window", request}}); }
};

TEST_F(PayRunWindows, WindowsWalkedEndToEndHoldTheWholeRunsPaychecksWithItsTotals) {
  json run = ok("get_pay_run", {{"id", run_id}});
  const json all = run["items"];
  ASSERT_EQ(all.size(), 13u);
  // A window's "run" is expected to carry an empty item list, so the list is emptied once all has
  // its copy.
  run["items"] = json::array();

  std::int64_t gross = 0, deductions = 0, net = 0, employer = 0;
  for (const auto& i : all) {
    gross += cents(i["gross_pay"]);
    deductions += cents(i["total_deductions"]);
    net += cents(i["net_pay"]);
    // Each part is rounded on its own. The first paycheck's four add to 85.215 unrounded, but with
    // half cents rounded up first they give 62.01 + 14.51 + 6.00 + 2.71 = 85.23.
    employer += cents(i["employer_social_security"]) + cents(i["employer_medicare"]) + cents(i["employer_futa"]) +
                cents(i["employer_suta"]);
  }

  // A window shorter than its size ends the walk. Size 4 reads 4, 4, 4 and 1; sizes 1 and 13
  // divide the run evenly, so they need one more, empty window at offset 13; size 100 stops after
  // the first.
  for (std::int64_t size : {1, 4, 5, 13, 100}) {
    SCOPED_TRACE(fmt::format("windows of {}", size));
    json walked = json::array();
    for (std::int64_t offset = 0;; offset += size) {
      const json w = window({{"offset", offset}, {"limit", size}});
      EXPECT_EQ(w["run"], run);
      EXPECT_EQ(w["offset"], offset);
      EXPECT_EQ(w["totals"]["employees"], 13);
      EXPECT_EQ(cents(w["totals"]["gross"]), gross);
      EXPECT_EQ(cents(w["totals"]["deductions"]), deductions);
      EXPECT_EQ(cents(w["totals"]["net"]), net);
      EXPECT_EQ(cents(w["totals"]["employer_taxes"]), employer);
      ASSERT_LE(w["items"].size(), static_cast<std::size_t>(size));
      for (const auto& i : w["items"]) walked.push_back(i);
      if (w["items"].size() < static_cast<std::size_t>(size)) break;
    }
    EXPECT_EQ(walked, all);
  }
  // The allocations ride with their paychecks in a window of one as in the whole run.
  std::size_t allocated = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    // If the window came back empty, indexing it would yield null, and the comparison with all[k]
    // would fail.
    const json one = window({{"offset", k}, {"limit", 1}})["items"][0];
    EXPECT_EQ(one, all[k]);
    if (one["id"] == allocated_ids[0] || one["id"] == allocated_ids[1]) {
      EXPECT_EQ(one["wage_allocations"].size(), 2u);
      ++allocated;
    } else {
      EXPECT_TRUE(one["wage_allocations"].empty());
    }
  }
  // Proves that both allocated paychecks were met; otherwise the branch above could go unused
  // without notice.
  EXPECT_EQ(allocated, 2u);
}

TEST_F(PayRunWindows, BadRequestsAreRefusedAndAMissingRunIsNotFound) {
  struct Case {
    json request;
    const char* refusal;
  };
  const Case cases[] = {
      {{{"offset", -1}}, "Validation error: The window's offset can't be negative"},
      {{{"limit", 0}}, "Validation error: A pay-run window holds 1 to 1000 paychecks"},
      {{{"limit", 1001}}, "Validation error: A pay-run window holds 1 to 1000 paychecks"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("get_pay_run", {{"id", run_id}, {"window", c.request}}), c.refusal) << c.request.dump();
  EXPECT_EQ(refused("get_pay_run", {{"id", 999}, {"window", json::object()}}), "Not found: Pay run 999 not found");
  // Offset 40 lies beyond the thirteen paychecks: that is an empty window, not an error, and the
  // totals still cover the whole run.
  const json past = window({{"offset", 40}});
  EXPECT_TRUE(past["items"].empty());
  EXPECT_EQ(past["totals"]["employees"], 13);
}

}  // namespace
}  // namespace velquorn::test
