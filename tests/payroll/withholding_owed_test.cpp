// Withholding moved out of other deductions (the notice and the split by hand), tax payments
// recorded and deleted through their commands, and the withholdings owed to others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/tax_forms_fixture.h"

namespace velquorn::test {
namespace {

using Reclassification = TaxFormTest;

// One paycheck goes through the whole review: listed as unresolved, refused three bad splits,
// split, then refused again because nothing is left. The order matters, since the refusals need
// the 50 still in place and the later checks need it moved.
TEST_F(Reclassification, SplittingAnOtherDeductionByHand) {
  const auto eve = employee({{"work_state", "CA"}, {"state_extra_withholding", 20}});
  const auto item = paid("2026-02-13", eve, {{"gross_pay", 1000}, {"federal_tax", 80},
                                             {"state_tax", 30}, {"other_deductions", 50}});
  auto notice = ok("get_withholding_reclass_notice");
  EXPECT_EQ(notice["acknowledged"], false);
  ASSERT_EQ(notice["unresolved"].size(), 1u);
  // This refers into `notice`, so it must not be read once `notice` is assigned again further
  // down.
  const auto& open = notice["unresolved"][0];
  EXPECT_EQ(open["payroll_item_id"], item);
  EXPECT_EQ(open["employee_name"], "Eve Stone");
  EXPECT_EQ(open["state"], "CA");
  EXPECT_EQ(open["amount"], 50.0);
  // Taken from the employee's state_extra_withholding, not from the paycheck.
  EXPECT_EQ(open["state_extra_now"], 20.0);

  struct Refusal {
    std::int64_t id;
    double federal, state;
    std::string text;
  };
  // The first split has a negative amount and also adds up to 49, so its message shows that the
  // sign is checked before the sum. The second has a good sum and only the paycheck is unknown.
  // The third is one cent short.
  const std::vector<Refusal> refusals = {
      {item, -1, 50, "Validation error: Enter the federal and state amounts, neither below zero."},
      {9999, 0, 50, "Not found: paycheck 9999 not found"},
      {item, 40, 9.99,
       "Validation error: The federal and state amounts add up to 49.99, but the paycheck has "
       "50.00 to split."},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(refused("resolve_withholding_reclass",
                      {{"payrollItemId", r.id}, {"federalAmount", r.federal}, {"stateAmount", r.state}}),
              r.text);
  // A refused split leaves no trace: no reclassification row, and the deduction untouched.
  EXPECT_EQ(count("withholding_reclassifications"), 0);
  EXPECT_EQ(real("SELECT other_deductions FROM payroll_items WHERE id = ?1", item), 50);

  // Both amounts are rounded to cents before they are added to the taxes: 40.004 becomes 40 and
  // 9.996 becomes 10, which makes up the 50. Federal tax goes from 80 to 120 and state tax from 30
  // to 40.
  ok("resolve_withholding_reclass",
     {{"payrollItemId", item}, {"federalAmount", 40.004}, {"stateAmount", 9.996}});
  EXPECT_EQ(real("SELECT federal_tax FROM payroll_items WHERE id = ?1", item), 120);
  EXPECT_EQ(real("SELECT state_tax FROM payroll_items WHERE id = ?1", item), 40);
  EXPECT_EQ(real("SELECT other_deductions FROM payroll_items WHERE id = ?1", item), 0);
  EXPECT_EQ(text("SELECT source || ' ' || state || ' ' || federal_amount || ' ' || state_amount "
                 "FROM withholding_reclassifications"),
            "review CA 40.0 10.0");
  // The audit row records the amounts added, not the new tax totals. It is compared as text, so
  // the order of the keys and the way numbers are written count too.
  EXPECT_EQ(text("SELECT old_values || ' ' || new_values FROM audit_log WHERE table_name = "
                 "'payroll_items' AND record_id = ?1",
                 item),
            R"({"other_deductions":50.0} {"other_deductions":0,"federal_tax_added":40.0,"state_tax_added":10.0})");
  // A split of zero and zero would match the zero that is left, yet it is refused: a paycheck can
  // be sorted out only while it has a deduction to move.
  EXPECT_EQ(refused("resolve_withholding_reclass",
                    {{"payrollItemId", item}, {"federalAmount", 0}, {"stateAmount", 0}}),
            "Validation error: That paycheck has nothing left to sort out.");

  notice = ok("get_withholding_reclass_notice");
  EXPECT_TRUE(notice["unresolved"].empty());
  // Moves are summed by state, year and quarter of the pay date; 13 February falls in the first
  // quarter.
  EXPECT_EQ(notice["periods"],
            json::parse(R"([{"state":"CA","year":2026,"quarter":1,"state_amount":10.0,
                             "federal_amount":40.0,"paychecks":1,"employees":1}])"));
  EXPECT_EQ(notice["total_federal"], 40.0);
}

// Three moves are written by hand, one of them on a voided run. Had the voided 7 counted, the
// second quarter would show 19 instead of 12.
TEST_F(Reclassification, NoticeCountsProcessedRunsAndRemembersTheAcknowledgement) {
  const auto eve = employee({{"state", "OR"}});
  const auto ann = employee({{"first_name", "Ann"}, {"state", "OR"}});
  const auto kept = paid("2026-05-01", eve, {{"gross_pay", 100}, {"state_tax", 12}});
  const auto voided = paid("2026-05-01", ann, {{"gross_pay", 100}, {"state_tax", 7}}, "void");
  const auto later = paid("2026-08-01", ann, {{"gross_pay", 100}, {"state_tax", 3}});
  // Each paycheck's whole state tax is entered as the amount moved. No federal amount is given,
  // which is why the notice's federal total is expected to be zero.
  exec(fmt::format("INSERT INTO withholding_reclassifications (payroll_item_id, pay_run_id, "
                   "employee_id, state, state_amount) SELECT id, pay_run_id, employee_id, 'OR', "
                   "state_tax FROM payroll_items WHERE id IN ({}, {}, {})",
                   kept, voided, later));
  paid("2026-09-01", ann, {{"other_deductions", 9}}, "draft");

  auto notice = ok("get_withholding_reclass_notice");
  ASSERT_EQ(notice["periods"].size(), 2u) << notice.dump();
  EXPECT_EQ(notice["periods"][0]["quarter"], 2);
  EXPECT_EQ(notice["periods"][0]["state_amount"], 12.0) << "the voided run's move is left out";
  EXPECT_EQ(notice["periods"][1]["quarter"], 3);
  // 12 from May and 3 from August.
  EXPECT_EQ(notice["total_state"], 15.0);
  EXPECT_EQ(notice["total_federal"], 0.0);
  EXPECT_TRUE(notice["unresolved"].empty()) << "a draft run's deduction is not for review";

  ok("acknowledge_withholding_reclass");
  // Acknowledging twice must neither fail nor add a second row to app_notices.
  ok("acknowledge_withholding_reclass");
  EXPECT_EQ(ok("get_withholding_reclass_notice")["acknowledged"], true);
  EXPECT_EQ(count("app_notices"), 1);
}

class TaxPaymentCommands : public TaxFormTest {
 protected:
  // A payment for the first quarter of 2026, paid on 15 March. Without a bank account the key is
  // still sent, as null, and the payment is recorded without a journal entry. Tests change single
  // fields of the result before creating it.
  json payment(std::string_view type, double amount, std::optional<std::int64_t> bank) {
    json p = {{"tax_type", type},         {"payment_date", "2026-03-15"}, {"amount", amount},
              {"period_start", "2026-01-01"}, {"period_end", "2026-03-31"}};
    p["bank_account_id"] = bank ? json(*bank) : json(nullptr);
    return p;
  }
  std::int64_t create(json p) { return ok("create_tax_payment", {{"payment", p}}).get<std::int64_t>(); }
};

TEST_F(TaxPaymentCommands, PostedThenDeletedWithItsEntry) {
  const auto bank = bank_account();
  // Half a cent rounds up, and the rounded 1,000.01 is both stored and posted, so the payment and
  // its entry agree.
  const auto id = create(payment("federal_941", 1000.005, bank));
  EXPECT_EQ(real("SELECT amount FROM tax_payments WHERE id = ?1", id), 1000.01);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'tax_payment'"), 1);
  EXPECT_NEAR(posted("1000"), -1000.01, 1e-9);

  EXPECT_TRUE(ok("delete_tax_payment", {{"id", id}}).is_null());
  EXPECT_EQ(count("tax_payments"), 0);
  // Deleting takes the journal entry away altogether; no reversing entry is left behind.
  EXPECT_EQ(count("journal_entries"), 0);
  EXPECT_NEAR(posted("1000"), 0, 1e-9);
  EXPECT_TRUE(ok("delete_tax_payment", {{"id", id}}).is_null()) << "no such payment: nothing to do";

  // A payment that never had an entry can be deleted just the same.
  const auto unposted = create(payment("hsa", 40, std::nullopt));
  ok("delete_tax_payment", {{"id", unposted}});
  EXPECT_EQ(count("tax_payments"), 0);
}

TEST_F(TaxPaymentCommands, RefusalsLeaveEverythingAsItWas) {
  const auto bank = bank_account();
  EXPECT_EQ(refused("create_tax_payment", {{"payment", payment("federal_941", 0, bank)}}),
            "Validation error: The amount paid must be more than zero.");
  EXPECT_EQ(refused("create_tax_payment", {{"payment", payment("federal_941", 5, 999)}}),
            "Not found: bank account 999 not found");
  EXPECT_EQ(count("tax_payments"), 0);

  // Recorded while the books are still open, because posting it after the closing date is set
  // would be refused.
  const auto id = create(payment("federal_941", 250, bank));
  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  // Taken after closing and before the refused deletion, so the invariants check can compare the
  // closed period with how it stood.
  const auto before = snapshot_closed_period(*db);
  // From here on this local hides the fixture's `text` query helper within the test.
  const auto text = refused("delete_tax_payment", {{"id", id}});
  EXPECT_EQ(text, "Validation error: The books are closed through 2026-03-31, so removing a payroll "
                  "tax payment dated 2026-03-15 is not allowed. The closed period must keep the "
                  "figures that were reported and filed. Post a correcting entry in the current "
                  "open period instead (or reopen the period first, if that is genuinely what you "
                  "intend).");
  EXPECT_EQ(count("tax_payments"), 1);
  EXPECT_TRUE(books_invariants(*db, &before));

  // A valid amount and bank account leave the closed period as the only ground for refusal.
  EXPECT_NE(refused("create_tax_payment", {{"payment", payment("suta", 10, bank)}})
                .find("The books are closed through 2026-03-31"),
            std::string::npos);
  create(payment("suta", 10, std::nullopt));
  EXPECT_EQ(count("tax_payments"), 2) << "an unposted payment is not held to the closed period";
}

// For each kind, owed is withheld plus employer less paid. A settled kind keeps its row, as
// retirement does with 100 + 50 - 150 = 0, and a kind paid without any withholding goes negative,
// as the HSA does at -20. Kinds without figures have no row.
TEST_F(TaxPaymentCommands, WithholdingsOwedToOthers) {
  const auto eve = employee();
  // The three premiums make one row, 30 + 10 + 5.004 = 45.004, shown as 45. The fringe cost joins
  // the other deductions as withheld, 2 + 3 = 5, with nothing under employer.
  paid("2026-02-13", eve, {{"retirement_employee", 100}, {"retirement_employer", 50},
                           {"health_insurance", 30}, {"dental_insurance", 10},
                           {"vision_insurance", 5.004}, {"other_deductions", 2},
                           {"employer_fringe_cost", 3}});
  // Approved, not processed: none of it is owed yet.
  paid("2026-03-13", eve,
       {{"gross_pay", 1074}, {"total_deductions", 1074}, {"garnishment_amount", 75},
        {"retirement_employee", 999}},
       "approved");
  // Paid on 10 April but still covering January to March, so it settles the first quarter and must
  // not appear in April.
  auto retirement = payment("retirement_plan", 150, std::nullopt);
  retirement["payment_date"] = "2026-04-10";
  create(retirement);
  auto hsa = payment("hsa", 20, std::nullopt);
  // A payment with a blank period end is not dropped; it still counts in the first quarter.
  hsa["period_end"] = "";
  create(hsa);

  const auto q1 = ok("get_withholdings_owed", {{"startDate", "2026-01-01"}, {"endDate", "2026-03-31"}});
  EXPECT_EQ(q1, json::parse(R"([
    {"kind":"retirement_plan","label":"401(k) / retirement plan","withheld":100.0,"employer":50.0,"paid":150.0,"owed":0.0},
    {"kind":"health_insurance","label":"Health, dental and vision premiums","withheld":45.0,"employer":0.0,"paid":0.0,"owed":45.0},
    {"kind":"hsa","label":"HSA contributions","withheld":0.0,"employer":0.0,"paid":20.0,"owed":-20.0},
    {"kind":"other_deduction","label":"Other deductions and fringe contributions","withheld":5.0,"employer":0.0,"paid":0.0,"owed":5.0}
  ])")) << q1.dump(1);
  const auto april = ok("get_withholdings_owed", {{"startDate", "2026-04-01"}, {"endDate", "2026-04-30"}});
  EXPECT_TRUE(april.empty()) << "a payment counts in the period it pays, not when it was paid";
  // Both dates are bad, and only the start date is named in the refusal.
  EXPECT_EQ(refused("get_withholdings_owed", {{"startDate", "x"}, {"endDate", "y"}}),
            "invalid args `startDate` for command `get_withholdings_owed`: Start date must be a date "
            "written YYYY-MM-DD, not \"x\".");
}

}  // namespace
}  // namespace velquorn::test
