// The W-2 data of a tax year against hand-written paychecks: which runs count, boxes 1 to 7 and
// 12 to 20, prior-system figures, the SSN as stored or opened, the employer's identity.
#include <fmt/format.h>

#include "payroll/w2_fixture.h"

namespace velquorn::test {
namespace {

// Box 1 adds up by pay date and run status: 500 + 1,000 = 1,500 for 2026, with 50 + 100 = 150 of
// federal tax. Each run that must stay out carries 7,000, so counting any one of them by mistake
// would show at once in the total.
TEST_F(W2Test, OnlyProcessedRunsPaidInTheYearCount) {
  const auto eve = employee();
  paid("2026-03-01", eve, {{"gross_pay", 7000}}, "draft");
  paid("2026-03-02", eve, {{"gross_pay", 7000}}, "approved");
  paid("2026-03-03", eve, {{"gross_pay", 7000}}, "void");
  paid("2026-06-01", eve, {{"gross_pay", 500}, {"federal_tax", 50}});
  // The last day of the year still belongs to it; together with the next run this pins both sides
  // of the year's end.
  paid("2026-12-31", eve, {{"gross_pay", 1000}, {"federal_tax", 100}});
  // Paid on New Year's Day for a December period: next year's.
  paid("2027-01-01", eve, {{"gross_pay", 7000}});
  const json r = report(2026);
  // Two counted runs of one employee make one entry, not one per run.
  ASSERT_EQ(r["employees"].size(), 1u);
  EXPECT_DOUBLE_EQ(r["employees"][0]["box1_wages"].get<double>(), 1500);
  EXPECT_DOUBLE_EQ(r["total_federal_tax"].get<double>(), 150);
  // The New Year's Day paycheck is not lost: it is the whole of 2027's box 1.
  EXPECT_EQ(report(2027)["employees"][0]["box1_wages"], 7000);
  // A year without pay answers an empty list and a zero total; the report command does not refuse
  // it.
  EXPECT_TRUE(report(2025)["employees"].empty());
  EXPECT_EQ(report(2025)["total_wages"], 0);
}

// Every case is an employee of its own, all paid in one run and read from one report. The case
// name doubles as the last name, which is how the checks find the employee again, so names must be
// unique: `of` returns the first match.
TEST_F(W2Test, BoxesFromPayRunFigures) {
  struct Case {
    const char* name;
    // Columns set on the employee's row before the run; an empty object leaves the row as
    // `employee` made it.
    json employee_columns;
    json paycheck;
    double box1, box3, box7;
    // Compared as a whole array, so the order of the entries counts as well as their codes and
    // amounts.
    json box12;
    bool box13;
    json box14;
  };
  const std::vector<Case> cases = {
      // Pre-tax health, dental and vision come off box 1 with the deferral and the HSA.
      {"Pretax", {{"health_insurance_pretax", 1}},
       {{"gross_pay", 5000}, {"retirement_employee", 300}, {"hsa_contribution", 100},
        {"health_insurance", 200}, {"dental_insurance", 20}, {"vision_insurance", 5},
        {"ss_taxable_wages", 4375}},
       4375, 4375, 0, json::array({{{"code", "W"}, {"amount", 100.0}}}), false, json::array()},
      // After-tax health stays in box 1.
      {"Posttax", {{"health_insurance_pretax", 0}},
       {{"gross_pay", 5000}, {"retirement_employee", 300}, {"hsa_contribution", 100},
        {"health_insurance", 200}, {"dental_insurance", 20}, {"vision_insurance", 5},
        {"ss_taxable_wages", 4600}},
       4600, 4600, 0, json::array({{{"code", "W"}, {"amount", 100.0}}}), false, json::array()},
      // Deductions above the pay leave box 1 at zero, never below.
      {"Negative", {}, {{"gross_pay", 100}, {"retirement_employee", 300}}, 0, 0, 0,
       json::array(), false, json::array()},
      // Tips above the social security wages: box 7 is those wages and box 3 nothing.
      {"Tipped", {}, {{"gross_pay", 800}, {"tips", 600}, {"cash_tips", 300}, {"ss_taxable_wages", 700}},
       800, 0, 700, json::array(), false, json::array()},
      // A 401(k) deferral of 1,200.004 is D 1,200.00, then the HSA as W; box 13 checked.
      {"Saver", {{"retirement_plan_type", "401k"}},
       {{"gross_pay", 9000}, {"retirement_employee", 1200.004}, {"hsa_contribution", 250}},
       7549.996, 0, 0, json::array({{{"code", "D"}, {"amount", 1200.0}}, {{"code", "W"}, {"amount", 250.0}}}),
       true, json::array()},
      // Too small a deferral makes no entry, yet the plan box stays checked.
      {"Tiny", {{"retirement_plan_type", "403b"}}, {{"gross_pay", 100}, {"retirement_employee", 0.004}},
       99.996, 0, 0, json::array(), true, json::array()},
      {"Simple", {{"retirement_plan_type", "simple_ira"}}, {{"gross_pay", 100}, {"retirement_employee", 10}},
       90, 0, 0, json::array({{{"code", "S"}, {"amount", 10.0}}}), true, json::array()},
      // A plan type the W-2 has no code for: no entry, but it is a plan.
      {"Other", {{"retirement_plan_type", "SIMPLE_IRA"}}, {{"gross_pay", 100}, {"retirement_employee", 10}},
       90, 0, 0, json::array(), true, json::array()},
      {"Owner", {}, {{"gross_pay", 100}, {"shareholder_health", 812.345}}, 100, 0, 0, json::array(), false,
       json::array({{{"label", "S-corp health"}, {"amount", 812.35}}})},
  };
  // Gathered first and paid together below, so that a single run and a single report serve all
  // cases.
  std::vector<Check> pay_day;
  for (const auto& c : cases) {
    const auto id = employee({{"first_name", "Pat"}, {"last_name", c.name}});
    // Text values get SQL quotes and numbers go in as dumped. Nothing is escaped, so a new case
    // needs values without an apostrophe.
    for (auto& [column, value] : c.employee_columns.items())
      exec(fmt::format("UPDATE employees SET {} = {} WHERE id = {}", column,
                       value.is_string() ? "'" + value.get<std::string>() + "'" : value.dump(), id));
    pay_day.push_back({.employee_id = id, .figures = c.paycheck});
  }
  pay_run("2026-05-01", pay_day);
  const json r = report(2026);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `of` gives null for a name that is not in the report; the assertion after it stops the test
    // before a box is read from null.
    const json e = of(r, c.name);
    ASSERT_TRUE(e.is_object());
    // Box 1 keeps fractions of a cent: Saver's is 9,000 - 1,200.004 - 250 = 7,549.996. In Pretax
    // 5,000 - 300 - 100 - 200 - 20 - 5 leaves 4,375, while Posttax takes off only the 300 and the
    // 100, so the one health flag governs dental and vision too.
    EXPECT_NEAR(e["box1_wages"].get<double>(), c.box1, 1e-9);
    EXPECT_EQ(e["box16_state_wages"], e["box1_wages"]);
    EXPECT_NEAR(e["box3_ss_wages"].get<double>(), c.box3, 1e-9);
    // Both kinds of tips count: Tipped has 600 + 300 = 900 against social security wages of 700,
    // so box 7 stops at 700. With the 600 alone it would be 600, and box 3 would be 100.
    EXPECT_NEAR(e["box7_ss_tips"].get<double>(), c.box7, 1e-9);
    // Unlike box 1, these amounts are in whole cents, and an entry that rounds to zero is dropped:
    // 1,200.004 becomes 1,200.00 and 0.004 leaves no entry.
    EXPECT_EQ(e["box12"], c.box12);
    EXPECT_EQ(e["box13_retirement_plan"], c.box13);
    // The shareholder's health amount is rounded to cents as well, 812.345 to 812.35, and box 1
    // stays at the gross pay of 100.
    EXPECT_EQ(e["box14"], c.box14);
  }
}

// Paychecks and prior-system figures of one employee and year are added box by box, and only the
// social security wages are capped. In 2025, 100,000 + 90,000 + 1,000 passes the base of 176,100;
// the tips keep their 1,000 and box 3 takes the remaining 175,100. The last case totals 15,000 and
// is left uncut.
TEST_F(W2Test, PriorFiguresMergeAndCapBoxThreeAtTheWageBase) {
  struct Case {
    int year;
    // `prior_ss` leaves the tips out; `box3` and `box7` are the figures expected after the merge.
    double paid_ss, prior_ss, prior_tips, box3, box7;
  };
  // Box 3 plus box 7 never passes the year's wage base once prior figures are merged.
  const std::vector<Case> cases = {{2025, 100'000, 90'000, 1'000, 175'100, 1'000},
                                   {2026, 100'000, 90'000, 1'000, 183'500, 1'000},
                                   {2026, 10'000, 5'000, 0, 15'000, 0}};
  // Every run first: a run may not be dated inside the prior-system figures' period.
  std::vector<std::int64_t> ids;
  for (const auto& c : cases) {
    // Two cases share 2026, so the name also carries the sum, as in Merge2026-190000 and
    // Merge2026-15000. The lookup further down builds the same text and must change with it.
    ids.push_back(employee({{"last_name", fmt::format("Merge{}-{}", c.year, c.paid_ss + c.prior_ss)}}));
    paid(fmt::format("{}-03-01", c.year), ids.back(),
         {{"gross_pay", c.paid_ss}, {"federal_tax", 10}, {"ss_taxable_wages", c.paid_ss},
          {"medicare_taxable_wages", c.paid_ss}, {"state_tax", 5}});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.year);
    const auto id = ids[i];
    // Prior social security and Medicare wages are entered with the tips inside them. Box 3
    // therefore has to take the tips out again, or they would be counted in both box 3 and box 7.
    prior(id, c.year, {{"box1_wages", c.prior_ss}, {"federal_tax", 20}, {"ss_taxable_wages", c.prior_ss + c.prior_tips},
                       {"medicare_taxable_wages", c.prior_ss + c.prior_tips}, {"ss_tips", c.prior_tips},
                       {"state_wages", c.prior_ss}, {"state_tax", 7}});
    const json e = of(report(c.year), fmt::format("Merge{}-{}", c.year, c.paid_ss + c.prior_ss));
    ASSERT_TRUE(e.is_object());
    EXPECT_DOUBLE_EQ(e["box1_wages"].get<double>(), c.paid_ss + c.prior_ss);
    EXPECT_DOUBLE_EQ(e["box2_federal_tax"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(e["box3_ss_wages"].get<double>(), c.box3);
    // Medicare wages have no cap: the first case keeps its full 191,000 here while box 3 and box 7
    // together stop at 176,100.
    EXPECT_DOUBLE_EQ(e["box5_medicare_wages"].get<double>(), c.paid_ss + c.prior_ss + c.prior_tips);
    EXPECT_DOUBLE_EQ(e["box7_ss_tips"].get<double>(), c.box7);
    EXPECT_DOUBLE_EQ(e["box16_state_wages"].get<double>(), c.paid_ss + c.prior_ss);
    EXPECT_DOUBLE_EQ(e["box17_state_tax"].get<double>(), 12);
  }
}

// An employee known only from prior-system figures is sorted in among the paid ones, not added at
// the end. The names are chosen so that an appended entry and a case-blind sort would both give
// another order.
TEST_F(W2Test, PriorOnlyEmployeesTakeTheirPlaceByByteOrder) {
  paid("2026-02-01", employee({{"last_name", "Moss"}}), {{"gross_pay", 100}});
  paid("2026-02-02", employee({{"last_name", "adams"}}), {{"gross_pay", 100}});
  prior(employee({{"last_name", "Baker"}, {"state", "OH"}}), 2026, {{"box1_wages", 40}, {"ss_taxable_wages", 40}});
  const json r = report(2026);
  ASSERT_EQ(r["employees"].size(), 3u);
  // Upper case before lower case: byte order, not the alphabet of a dictionary.
  EXPECT_EQ(r["employees"][0]["employee_last_name"], "Baker");
  EXPECT_EQ(r["employees"][1]["employee_last_name"], "Moss");
  EXPECT_EQ(r["employees"][2]["employee_last_name"], "adams");
  const json& baker = r["employees"][0];
  EXPECT_EQ(baker["box1_wages"], 40);
  EXPECT_EQ(baker["box3_ss_wages"], 40);
  // With no paycheck behind this entry, the state is the one on the employee's row.
  EXPECT_EQ(baker["state_code"], "OH");
  EXPECT_TRUE(baker["box12"].empty());
  EXPECT_EQ(baker["box13_retirement_plan"], false);
  // The report's total takes in the prior-only wages: 100 + 100 + 40.
  EXPECT_DOUBLE_EQ(r["total_wages"].get<double>(), 240);
}

TEST_F(W2Test, EmployeePaidLocalTaxesShareOneLocality) {
  const auto eve = employee();
  const auto bob = employee({{"last_name", "Edge"}});
  const auto zeta = local_tax("Zeta City");
  const auto alpha = local_tax("Alpha County");
  // Its name sorts before the other two, so box 20 would show it if a tax the employer pays were
  // counted.
  const auto employer_paid = local_tax("Aaa Employer Levy");
  pay_run("2026-04-01",
          {{.employee_id = eve,
            .figures = {{"gross_pay", 1000}, {"total_deductions", 100}},
            .local_taxes = {{zeta, 1000, 15.004}, {alpha, 1000, 10.001}, {employer_paid, 1000, 99, true}}},
           // Exactly half a cent of tax is not a local tax on the W-2.
           {.employee_id = bob,
            .figures = {{"gross_pay", 1000}, {"total_deductions", 1}},
            .local_taxes = {{alpha, 1000, 0.005}}}});
  const json r = report(2026);
  const json e = of(r, "Stone");
  // Wages are added once per counted tax, 1,000 + 1,000; the employer-paid levy's 1,000 stays out.
  EXPECT_DOUBLE_EQ(e["box18_local_wages"].get<double>(), 2000);
  // Rounding comes after adding: 15.004 + 10.001 = 25.005 gives 25.01, whereas rounding each tax
  // first would give 25.00.
  EXPECT_DOUBLE_EQ(e["box19_local_tax"].get<double>(), 25.01);
  // One name stands for both taxes, the first by name, although Zeta City was created first and
  // took the larger tax.
  EXPECT_EQ(e["box20_locality"], "Alpha County");
  const json b = of(r, "Edge");
  // When the tax is too small to count, its wages and locality go with it, so no box 18 appears
  // without a box 19.
  EXPECT_EQ(b["box18_local_wages"], 0);
  EXPECT_EQ(b["box19_local_tax"], 0);
  EXPECT_TRUE(b["box20_locality"].is_null());
}

TEST_F(W2Test, StateEmployerIdIsKeptAsStoredUnlessBlank) {
  paid("2026-04-01", employee(), {{"gross_pay", 10}});
  // Three spaces count as no number and give null, but the spaces around a real number are kept.
  // Each report reads the setting afresh, so one paycheck serves both values.
  for (const auto& [stored, expected] : std::vector<std::pair<std::string, json>>{
           {"   ", nullptr}, {" 12-345 ", " 12-345 "}}) {
    exec(fmt::format("UPDATE company_settings SET state_employer_id = '{}' WHERE id = 1", stored));
    EXPECT_EQ(report(2026)["employees"][0]["box15_employer_state_id"], expected) << stored;
  }
}

// The steps build on each other: numbers stored plain, then encrypted with the session open, then
// locked. The employees are set up and paid before encryption is switched on, which also shows
// that existing rows are converted.
TEST_F(W2Test, SocialSecurityNumberAsStoredOrOpened) {
  const auto full = employee({{"last_name", "Full"}, {"ssn", "123-45-6789"}});
  const auto none = employee({{"last_name", "None"}});
  // Separators as stored stay; eight digits are not a number, so the last four stand in.
  const auto dashed = employee({{"last_name", "Dashed"}});
  const auto short_one = employee({{"last_name", "Short"}});
  // Written straight into the table, so the report meets the text exactly as given here.
  exec(fmt::format("UPDATE employees SET ssn_encrypted = '987-65-4321', ssn_last_four = '4321' WHERE id = {}", dashed));
  exec(fmt::format("UPDATE employees SET ssn_encrypted = '12345678', ssn_last_four = '5678' WHERE id = {}", short_one));
  const json ten = {{"gross_pay", 10}};
  pay_run("2026-04-01", {{.employee_id = full, .figures = ten},
                         {.employee_id = none, .figures = ten},
                         {.employee_id = dashed, .figures = ten},
                         {.employee_id = short_one, .figures = ten}});
  json r = report(2026);
  EXPECT_EQ(of(r, "Full")["employee_ssn"], "123456789");
  EXPECT_TRUE(of(r, "None")["employee_ssn"].is_null());
  EXPECT_EQ(of(r, "Dashed")["employee_ssn"], "987-65-4321");
  EXPECT_EQ(of(r, "Short")["employee_ssn"], "5678");

  enable_encryption();
  // `value_or` turns a missing number into empty text, which fails the prefix check instead of
  // throwing.
  ASSERT_TRUE(text(fmt::format("SELECT ssn_encrypted FROM employees WHERE id = {}", full)).value_or("").starts_with("ENC:"));
  EXPECT_EQ(of(report(2026), "Full")["employee_ssn"], "123456789");
  // While the session is open, asking for full numbers gives the same answer as the plain report;
  // the two differ only after locking.
  EXPECT_EQ(of(ok("get_w2_report", {{"taxYear", 2026}, {"fullSsns", true}}), "Full")["employee_ssn"], "123456789");
  lock_session();
  // Locked: the screen's report shows the last four; what is meant for filing is refused.
  EXPECT_EQ(of(report(2026), "Full")["employee_ssn"], "6789");
  EXPECT_NE(refused("get_w2_report", {{"taxYear", 2026}, {"fullSsns", true}}).find("Unlock encryption first"),
            std::string::npos);
}

TEST_F(W2Test, EmployerFromCompanySettingsUnlessAKeyValueTableExists) {
  paid("2026-04-01", employee(), {{"gross_pay", 10}});
  exec("UPDATE company_settings SET company_name = 'Smith and Sons', tax_id = '12-3456789', "
       "address_line1 = '1 Main St', city = 'Springfield', state = 'IL', postal_code = '62701' "
       "WHERE id = 1");
  json r = report(2026);
  EXPECT_EQ(r["employer_name"], "Smith and Sons");
  EXPECT_EQ(r["employer_ein"], "12-3456789");
  EXPECT_EQ(r["employer_address"], "1 Main St\nSpringfield, IL 62701");
  // The table's mere existence changes the source. It holds a name only, and the number and
  // address come back null instead of being filled in from company_settings.
  exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
  exec("INSERT INTO settings VALUES ('company_name', 'Kv Name')");
  r = report(2026);
  EXPECT_EQ(r["employer_name"], "Kv Name");
  EXPECT_TRUE(r["employer_ein"].is_null());
  EXPECT_TRUE(r["employer_address"].is_null());
}

TEST_F(W2Test, ThroughTheServicesAReportMatchesItsPaychecks) {
  // Real runs, posted by the pay-run services: every rule of the books holds afterwards.
  const auto eve = employee({{"ssn", "123-45-6789"}});
  processed_run(json::array({eve}), "2026-03-13");
  processed_run(json::array({eve}), "2026-03-27");
  const json e = report(2026)["employees"][0];
  // Expected figures come from the stored paychecks, so the test holds whatever amounts the
  // services work out. The small tolerance allows for the two sides adding fractions in a
  // different order.
  EXPECT_NEAR(e["box1_wages"].get<double>(),
              real(fmt::format("SELECT SUM(gross_pay - retirement_employee - hsa_contribution - "
                               "health_insurance - dental_insurance - vision_insurance) FROM payroll_items "
                               "WHERE employee_id = {}", eve)),
              1e-6);
  // Box 4 is held to the tax actually withheld on the paychecks, not to a rate applied to box 3.
  EXPECT_NEAR(e["box4_ss_tax"].get<double>(),
              real(fmt::format("SELECT SUM(social_security) FROM payroll_items WHERE employee_id = {}", eve)),
              1e-6);
}

}  // namespace
}  // namespace velquorn::test
