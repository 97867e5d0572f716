// The federal returns from recorded payroll: tax totals by period, Forms 941 (with lines 8 and 9,
// line 16 and Schedule B), 943/944 and 940, and the e-file count of a tax year.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "models/payroll/employee_records.h"
#include "models/payroll/federal_returns.h"
#include "payroll/tax_forms_fixture.h"
#include "services/payroll/tax_liability_service.h"

namespace velquorn::test {
namespace {

using TaxTotals = TaxFormTest;

// The two paid runs lie on either side of a quarter's end, March 31 and April 1, so a slip of one
// day in the period bounds would move wages between quarters.
TEST_F(TaxTotals, QuartersFollowThePayDateAndOnlyProcessedRunsCount) {
  const auto eve = employee();
  const auto ann = employee({{"first_name", "Ann"}, {"health_insurance_pretax", false}});
  paid("2025-03-31", eve, {{"gross_pay", 1000}, {"federal_tax", 100}, {"employer_futa", 6}});
  // Section 125 comes to 55: Eve's premium 40 and HSA 10, but only the HSA 5 of Ann, whose
  // premiums are not pre-tax. Tips add both kinds, 7 + 3 = 10.
  pay_run("2025-04-01",
          {{.employee_id = eve, .figures = {{"gross_pay", 2000}, {"health_insurance", 40}, {"hsa_contribution", 10}}},
           {.employee_id = ann,
            .figures = {{"gross_pay", 500}, {"health_insurance", 40}, {"hsa_contribution", 5}, {"tips", 7}, {"cash_tips", 3}}}});
  // These runs fall in the second quarter, so if one were counted, its 999 would show in the 2500
  // gross and in the run count.
  for (const char* status : {"draft", "approved", "void"})
    paid("2025-05-01", eve, {{"gross_pay", 999}}, status);

  const auto s = ok("get_tax_liability_summary", {{"year", 2025}});
  const auto& q1 = s["quarters"][0];
  const auto& q2 = s["quarters"][1];
  EXPECT_EQ(q1["period"], "2025-Q1");
  EXPECT_EQ(q1["total_gross_wages"], 1000.0);
  EXPECT_EQ(q1["total_federal_liability"], 106.0) << "income tax withheld plus FUTA";
  EXPECT_EQ(q2["total_gross_wages"], 2500.0);
  EXPECT_EQ(q2["pay_run_count"], 1) << "one run, however many paychecks";
  EXPECT_EQ(q2["sec125"], 55.0) << "premiums only where pre-tax; the HSA always";
  EXPECT_EQ(q2["tips"], 10.0);
  EXPECT_EQ(s["ytd_totals"]["total_gross_wages"], 3500.0);
  EXPECT_EQ(s["ytd_totals"]["pay_run_count"], 2);
  // A quarter without runs is still listed, with its dates and zeros, so readers can index all
  // four.
  const auto& q4 = s["quarters"][3];
  EXPECT_EQ(q4["period_start"], "2025-10-01");
  EXPECT_EQ(q4["period_end"], "2025-12-31");
  EXPECT_EQ(q4["total_gross_wages"], 0.0);
  EXPECT_EQ(q4["pay_run_count"], 0);
}

TEST_F(TaxTotals, DepositsCountByThePeriodTheyPay) {
  // Paid in January 2026 for a period ending in December 2025: the period end decides, and the
  // amount belongs to 2025.
  deposit("federal_941", 100, "2026-01-15", "2025-12-31");
  deposit("federal_941", 40, "2026-01-15", "");
  deposit("futa_940", 7, "2025-06-01", "2025-06-30");
  auto c = db->lock();
  const auto paid_in = [&](const char* type, const char* start, const char* end) {
    // A failed query turns into -1, which no expectation matches, so an error cannot pass for an
    // amount.
    return tax_liability_service::tax_payments_in_period(c, type, start, end).value_or(-1);
  };
  // Exactly 100 shows that neither the 40 without a period end nor the 7 of the other tax type is
  // added in.
  EXPECT_EQ(paid_in("federal_941", "2025-01-01", "2025-12-31"), 100);
  EXPECT_EQ(paid_in("federal_941", "2026-01-01", "2026-12-31"), 40)
      << "without a period end the payment date decides";
  EXPECT_EQ(paid_in("futa_940", "2025-01-01", "2025-12-31"), 7);
}

// Each table is renamed away in turn. A return that reads it must then fail with a database error,
// because a silent zero would look like a valid figure on a tax form.
TEST_F(TaxTotals, AFigureThatCannotBeReadFailsTheReturnRatherThanReadingZero) {
  const auto eve = employee();
  paid("2025-02-14", eve, {{"gross_pay", 1000}, {"federal_tax", 100}, {"employer_futa", 6}});
  deposit("federal_941", 100, "2025-03-15", "2025-03-31");
  prior_payroll(eve, 2025, "2025-01-31");
  // The commands do not agree on the name of the year argument, so each one carries its own
  // arguments.
  const std::pair<const char*, json> returns[] = {
      {"get_tax_liability_summary", {{"year", 2025}}},
      {"get_form_941", {{"year", 2025}, {"quarter", 1}}},
      {"get_form_94x", {{"year", 2025}}},
      {"get_form_940", {{"year", 2025}}},
      {"get_efile_mandate_status", {{"taxYear", 2025}}},
      {"get_w2_report", {{"taxYear", 2025}}},
  };
  struct Case {
    const char* table;                  // taken away for the case
    // Every return not named here must refuse, so a return that starts or stops reading a table
    // needs its entry changed.
    std::set<std::string> still_answer;  // the returns that do not read it
  };
  const Case cases[] = {
      // The e-file count counts no W-2s when they can't be read: its 1099s still answer.
      {"payroll_items", {"get_efile_mandate_status"}},
      {"pay_runs", {"get_efile_mandate_status"}},
      {"tax_payments", {"get_tax_liability_summary", "get_efile_mandate_status", "get_w2_report"}},
      {"prior_payroll", {"get_tax_liability_summary", "get_efile_mandate_status"}},
      {"employees", {"get_efile_mandate_status"}},
  };
  // All returns answer while every table is in place, so a later refusal can be put down to the
  // table taken away.
  for (const auto& [name, args] : returns) ok(name, args);
  for (const auto& c : cases) {
    // Renaming keeps the rows, so the table can be put back whole after the case and the next case
    // again lacks just one table.
    exec(fmt::format("ALTER TABLE {0} RENAME TO {0}_away", c.table));
    for (const auto& [name, args] : returns) {
      if (c.still_answer.contains(name)) {
        ok(name, args);
        continue;
      }
      EXPECT_TRUE(refused(name, args).starts_with("Database error")) << name << " without " << c.table;
    }
    exec(fmt::format("ALTER TABLE {0}_away RENAME TO {0}", c.table));
  }
}

TEST_F(TaxTotals, SocialSecurityAndMedicareLines) {
  struct Case {
    const char* name;
    double ss_wages, tips, medicare_wages, ee_ss, er_ss, ee_medicare, er_medicare;
    models::SsMedicareLines want;
  };
  // In the second case tips of 800 exceed the 500 of social security wages, so the tips line is
  // held to 500 and the wage line to 0. In the third, 9 more Medicare is withheld from the
  // employee than the employer pays, which at 0.9 % stands for 1000 of wages.
  const std::vector<Case> cases = {
      {"a cent of rounding", 1000, 0, 1000, 62.01, 62, 14.5, 14.5,
       {1000, 124, 0, 0, 1000, 29, 0, 0, 153, 0.01}},
      {"tips above the social security wages", 500, 800, 500, 31, 31, 7.25, 7.25,
       {0, 0, 500, 62, 500, 14.5, 0, 0, 76.5, 0}},
      {"additional Medicare", 1000, 0, 1000, 62, 62, 23.5, 14.5,
       {1000, 124, 0, 0, 1000, 29, 1000, 9, 162, 0}},
  };
  for (const auto& c : cases) {
    models::TaxLiabilityPeriod p;
    p.ss_taxable_wages = c.ss_wages;
    p.tips = c.tips;
    p.medicare_taxable_wages = c.medicare_wages;
    p.employee_social_security = c.ee_ss;
    p.social_security = c.er_ss;
    p.employee_medicare = c.ee_medicare;
    p.medicare = c.er_medicare;
    const auto l = tax_liability_service::compute_ss_medicare_lines(p);
    // Both vectors list the figures in the same order, so the index in a failure message names the
    // line: 0 is ss_wages and 9 is fractions_adjustment.
    const auto got = std::vector<double>{l.ss_wages, l.ss_tax, l.ss_tips_wages, l.ss_tips_tax,
                                         l.medicare_wages, l.medicare_tax, l.addl_medicare_wages,
                                         l.addl_medicare_tax, l.total_ss_medicare,
                                         l.fractions_adjustment};
    const auto& w = c.want;
    const auto want = std::vector<double>{w.ss_wages, w.ss_tax, w.ss_tips_wages, w.ss_tips_tax,
                                          w.medicare_wages, w.medicare_tax, w.addl_medicare_wages,
                                          w.addl_medicare_tax, w.total_ss_medicare,
                                          w.fractions_adjustment};
    // The tolerance absorbs binary rounding, since a difference such as 153.01 - 153 is not
    // exactly 0.01, yet it stays far below a cent.
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-9) << c.name << ", figure " << i;
  }
}

using Form940 = TaxFormTest;

// Taxable wages are worked back from the FUTA on the paychecks: 42 / 0.006 = 7000. The other 3000
// of the 10000 paid is excess over the wage base.
TEST_F(Form940, TaxableWagesFollowTheRecordedFuta) {
  const auto eve = employee();
  paid("2026-02-13", eve, {{"gross_pay", 10000}, {"employer_futa", 42}});
  deposit("futa_940", 50, "2026-04-30", "2026-03-31");
  const auto f = ok("get_form_940", {{"year", 2026}});
  EXPECT_EQ(f["total_payments"], 10000.0);
  EXPECT_EQ(f["taxable_futa_wages"], 7000.0) << "42 covers 7,000 at 0.6 %";
  EXPECT_EQ(f["futa_tax"], 42.0);
  EXPECT_EQ(f["total_futa_after"], 42.0);
  EXPECT_EQ(f["exempt_payments"], 0.0);
  EXPECT_EQ(f["excess_payments"], 3000.0);
  EXPECT_EQ(f["subtotal"], 3000.0);
  EXPECT_EQ(f["deposits"], 50.0);
  // The deposit of 50 exceeds the tax of 42, so the balance stops at 0 and the 8 appears as an
  // overpayment instead of a negative balance.
  EXPECT_EQ(f["balance_due"], 0.0);
  EXPECT_NEAR(f["overpayment"].get<double>(), 8.0, 1e-9);
  EXPECT_EQ(f["quarterly_futa"], json({42.0, 0.0, 0.0, 0.0}));
  EXPECT_TRUE(f["prior_payroll_note"].is_null());
  EXPECT_EQ(f["ein"], "");
}

TEST_F(Form940, ExemptPaymentsAndThePriorSystemNote) {
  const auto eve = employee();
  const auto ann = employee({{"first_name", "Ann"}, {"futa_exempt", true}});
  const auto bob = employee({{"first_name", "Bob"}, {"health_insurance_pretax", false}});
  // Eve's share of the fringe benefits is 100 + 20 + 30 = 150, and Bob adds only his HSA of 5.
  // Ann's premium is left out, since her whole pay is already exempt and would otherwise be
  // counted twice.
  paid("2026-05-01", eve, {{"gross_pay", 10000}, {"employer_futa", 42}, {"health_insurance", 100},
                           {"dental_insurance", 20}, {"hsa_contribution", 30}});
  paid("2026-05-01", ann, {{"gross_pay", 2000}, {"health_insurance", 100}});
  paid("2026-08-01", bob, {{"gross_pay", 1000}, {"health_insurance", 100}, {"hsa_contribution", 5}});
  // A draft run, so its 5000 must not reach the 13000 of total payments.
  paid("2026-08-01", eve, {{"gross_pay", 5000}}, "draft");
  prior_payroll(bob, 2026, "2026-03-31");
  // A prior-system row of another year, which must not bring up the note for 2024 at the end.
  prior_payroll(eve, 2025, "2025-12-31");

  const auto f = ok("get_form_940", {{"year", 2026}});
  EXPECT_EQ(f["exempt_fringe_benefits"], 155.0) << "pre-tax premiums of Eve, HSAs of both";
  EXPECT_EQ(f["exempt_other"], 2000.0) << "all of an exempt employee's pay, nothing in 4a";
  EXPECT_EQ(f["exempt_payments"], 2155.0);
  // Excess is what remains of all payments after taxable and exempt ones: 13000 - 7000 - 2155 =
  // 3845.
  EXPECT_EQ(f["excess_payments"], 13000.0 - 7000.0 - 2155.0);
  EXPECT_EQ(f["balance_due"], 42.0);
  // Only Eve's run of May 1 carries FUTA, so the August quarter stays at 0 although Bob was paid
  // in it.
  EXPECT_EQ(f["quarterly_futa"], json({0.0, 42.0, 0.0, 0.0}));
  EXPECT_EQ(f["prior_payroll_note"],
            "Prior-system payroll exists for 2026. This annual return covers only payroll "
            "processed in Velquorn \u2014 combine it with the previous system's 2026 figures "
            "before filing. (The 2026 W-2s from this app ARE whole: the opening balances are "
            "already merged into them.)");
  EXPECT_TRUE(ok("get_form_940", {{"year", 2024}})["prior_payroll_note"].is_null());
}

using Form94x = TaxFormTest;

TEST_F(Form94x, AnnualFiguresWithoutLinesEightAndNine) {
  deposit("federal_941", 300, "2025-04-15", "2025-03-31");
  // A quarterly adjustment that the annual form must ignore: the adjustment reads 0 and the
  // overpayment is the plain 300 of the deposit.
  ok("set_941_adjustments", {{"year", 2025}, {"quarter", 1}, {"sickPay", -50}, {"tipsGtl", 0}});
  auto f = ok("get_form_94x", {{"year", 2025}});
  // Quarter 0 marks the annual figures; they come with zero monthly liabilities and no Schedule B.
  EXPECT_EQ(f["quarter"], 0);
  EXPECT_EQ(f["employee_count"], 0);
  EXPECT_EQ(f["total_taxes_after"], 0.0);
  EXPECT_EQ(f["sick_pay_adjustment"], 0.0);
  EXPECT_EQ(f["overpayment"], 300.0);
  EXPECT_EQ(f["monthly_liabilities"], json({0.0, 0.0, 0.0}));
  EXPECT_TRUE(f["schedule_b"].is_null());
  EXPECT_TRUE(f["adjustment_note"].is_null());

  const auto eve = employee();
  const auto ann = employee({{"first_name", "Ann"}});
  // Used for two paychecks. Wages are 2 x (1000 - 50) = 1900, as the retirement contribution
  // reduces them. Social security and Medicare come to 2 x 153 = 306, and with 160 of income tax
  // the total is 466.
  const json each = {{"gross_pay", 1000}, {"retirement_employee", 50}, {"federal_tax", 80},
                     {"social_security", 62}, {"employer_social_security", 62},
                     {"medicare", 14.5}, {"employer_medicare", 14.5},
                     {"ss_taxable_wages", 1000}, {"medicare_taxable_wages", 1000}};
  paid("2025-02-14", eve, each);
  paid("2025-06-01", ann, {{"gross_pay", 700}}, "approved");
  paid("2025-11-14", eve, each);
  exec("UPDATE company_settings SET tax_id = '12-3456789', federal_depositor_status = 'monthly'");
  f = ok("get_form_94x", {{"year", 2025}});
  EXPECT_EQ(f["employee_count"], 1) << "paid twice, counted once; the approved run not at all";
  EXPECT_EQ(f["wages"], 1900.0);
  EXPECT_EQ(f["total_ss_medicare"], 306.0);
  EXPECT_EQ(f["total_taxes_before"], 466.0);
  EXPECT_EQ(f["total_taxes_after"], 466.0);
  // The first-quarter deposit counts toward the year: 466 - 300 = 166.
  EXPECT_EQ(f["balance_due"], 166.0);
  EXPECT_EQ(f["ein"], "12-3456789");
  EXPECT_EQ(f["depositor_status"], "monthly");
}

using Mandate = TaxFormTest;

TEST_F(Mandate, NineWTwosAndOneVendorMakeTen) {
  std::vector<Check> payroll;
  for (int i = 0; i < 9; ++i) {
    const auto e = employee({{"first_name", fmt::format("E{}", i)}});
    payroll.push_back({.employee_id = e, .figures = {{"gross_pay", 100}}});
    // This employee has both a paycheck and a prior-system row in 2026 and must still count as one
    // W-2.
    if (i == 1) prior_payroll(e, 2026, "2026-01-31");
  }
  pay_run("2026-03-13", payroll);
  const auto late = employee({{"first_name", "Late"}});
  // Paid in 2025, with only a draft in 2026, so this employee belongs to the 2025 count alone.
  paid("2025-12-31", late, {{"gross_pay", 100}});
  paid("2026-04-01", late, {{"gross_pay", 100}}, "draft");
  // A second paycheck for an employee already counted, which must leave the count at 9.
  paid("2026-06-12", payroll[0].employee_id, {{"gross_pay", 100}});

  auto s = ok("get_efile_mandate_status", {{"taxYear", 2026}});
  EXPECT_EQ(s, json({{"tax_year", 2026}, {"w2_count", 9}, {"form1099_count", 0}, {"total", 9},
                     {"mandated", false}, {"mandate_threshold", 10}}));

  exec("INSERT INTO vendors (company_name, is_1099_eligible) VALUES ('Ray Roofing', 1)");
  const auto vendor = integer("SELECT MAX(id) FROM vendors");
  exec(fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, total, status) "
                   "VALUES ('R-1', {0}, '2025-05-01', '2025-05-31', 1500, 'paid'), "
                   "('R-2', {0}, '2026-05-01', '2026-05-31', 2000, 'paid')",
                   vendor));
  // Pays each bill in full on its bill date, so 1500 falls in 2025 and 2000 in 2026.
  exec("INSERT INTO bill_payments (bill_id, payment_date, amount) SELECT id, bill_date, total "
       "FROM bills");
  s = ok("get_efile_mandate_status", {{"taxYear", 2026}});
  EXPECT_EQ(s["form1099_count"], 1) << "2,000.00 reaches the 2026 threshold";
  // W-2s and 1099s are added together, 9 + 1, and reaching the threshold of 10 exactly is enough
  // for the mandate.
  EXPECT_EQ(s["total"], 10);
  EXPECT_EQ(s["mandated"], true);
  s = ok("get_efile_mandate_status", {{"taxYear", 2025}});
  EXPECT_EQ(s["w2_count"], 1) << "paid on 2025-12-31";
  EXPECT_EQ(s["form1099_count"], 1) << "1,500.00 is above the 600.00 of 2025";
}

}  // namespace
}  // namespace velquorn::test
