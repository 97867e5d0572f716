// Form 941 of a quarter: the lines from recorded payroll, lines 8 and 9 kept per quarter, line 16
// reconciled to line 12, Schedule B, the prior-system notes, and the drafts of Forms 941, 943/944
// and 940 as a reader sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "payroll/tax_forms_fixture.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

// Tests record paychecks through these helpers, then read the finished form back as JSON and
// compare its lines. The draft tests further down inherit the same helpers.
class Form941 : public TaxFormTest {
 protected:
  // A paycheck whose whole federal liability is income tax withheld.
  void withheld(std::string_view date, double federal_tax) {
    // With no social security or Medicare given, the tax passed in is the day's whole liability.
    // Expected monthly and daily figures can then be read straight from the calls.
    paid(date, employee_, {{"gross_pay", 2000}, {"federal_tax", federal_tax}});
  }
  void depositor(std::string_view status) {
    // Written straight to the table, so a test can also store a status in a spelling the app may
    // not use.
    exec(fmt::format("UPDATE company_settings SET federal_depositor_status = '{}'", status));
  }
  json quarter(int year, int q) { return ok("get_form_941", {{"year", year}, {"quarter", q}}); }
  void SetUp() override {
    // The base setup has to run first, because employee() needs the fixture it prepares.
    TaxFormTest::SetUp();
    employee_ = employee();
  }
  std::int64_t employee_ = 0;
};

// One quarter is followed from paychecks to balance, with runs on both sides of what counts: one
// the day before the quarter, one on its last day and one void.
TEST_F(Form941, LinesOfAQuarter) {
  const auto ann = employee({{"first_name", "Ann"}});
  // The employee's social security is a cent above the employer's 62. That cent per paycheck is
  // what gives the fractions line something to report.
  const json monthly = {{"gross_pay", 1000}, {"retirement_employee", 100}, {"federal_tax", 90},
                        {"social_security", 62.01}, {"employer_social_security", 62},
                        {"medicare", 14.5}, {"employer_medicare", 14.5},
                        {"ss_taxable_wages", 1000}, {"medicare_taxable_wages", 1000}};
  // Runs go in in pay-date order, as the pay-run services ask.
  paid("2026-03-31", ann, {{"gross_pay", 700}, {"federal_tax", 70}});
  paid("2026-04-10", employee_, monthly);
  paid("2026-05-15", ann, {{"gross_pay", 500}, {"federal_tax", 10}});
  paid("2026-05-15", ann, {{"gross_pay", 800}, {"federal_tax", 80}}, "void");
  paid("2026-06-30", employee_, monthly);
  // The deposit is dated in July but belongs to the period ending June 30, and it has to count
  // toward the second quarter.
  deposit("federal_941", 500, "2026-07-15", "2026-06-30");

  const auto f = quarter(2026, 2);
  // People are counted, not paychecks: the two monthly runs are one employee, and Ann is the
  // second.
  EXPECT_EQ(f["employee_count"], 2);
  // Retirement deferrals come off wages: 2 x (1,000 - 100) + 500 = 2,300. Income tax is 2 x 90 +
  // 10 = 190. The void run's 800 and 80 are in neither.
  EXPECT_EQ(f["wages"], 2300.0);
  EXPECT_EQ(f["federal_income_tax"], 190.0);
  // Computed from taxable wages, not from what was withheld: 2,000 x 12.4% = 248 and 2,000 x 2.9%
  // = 58. Ann's 500 adds nothing, as her paycheck records no taxable wages for these taxes.
  EXPECT_EQ(f["ss_tax"], 248.0);
  EXPECT_EQ(f["medicare_tax"], 58.0);
  EXPECT_EQ(f["total_ss_medicare"], 306.0);
  EXPECT_EQ(f["total_taxes_before"], 496.0);
  // Recorded taxes are 2 x (62.01 + 62 + 14.50 + 14.50) = 306.02 against the computed 306.00,
  // which leaves 0.02. That lifts the total from 496.00 to 496.02, and the 500 deposit then
  // overpays by 3.98.
  EXPECT_NEAR(f["fractions_adjustment"].get<double>(), 0.02, 1e-9);
  EXPECT_NEAR(f["total_taxes_after"].get<double>(), 496.02, 1e-9);
  EXPECT_NEAR(f["overpayment"].get<double>(), 3.98, 1e-9);
  EXPECT_EQ(f["balance_due"], 0.0);
  EXPECT_TRUE(f["depositor_status"].is_null());
  EXPECT_TRUE(f["schedule_b"].is_null());
  // April and June each carry 90 + 153.01 = 243.01 and May carries 10, which makes 496.02.
  EXPECT_NEAR(f["monthly_liabilities"][2].get<double>() + f["monthly_liabilities"][0].get<double>() +
                  f["monthly_liabilities"][1].get<double>(),
              496.02, 1e-9)
      << "the last day of the quarter is in its third month, and line 16 adds up to line 12";

  for (int bad : {0, 5, -1})
    EXPECT_EQ(refused("get_form_941", {{"year", 2026}, {"quarter", bad}}),
              "Validation error: Quarter must be 1\u20134");
  // A quarter without payroll is not an error: it gives a full form of zeros, still with three
  // monthly figures.
  const auto empty = quarter(2027, 1);
  EXPECT_EQ(empty["employee_count"], 0);
  EXPECT_EQ(empty["monthly_liabilities"], json({0.0, 0.0, 0.0}));
  EXPECT_EQ(empty["overpayment"], 0.0);
}

// The same quarter is saved, overwritten and cleared in turn, so each step depends on the row the
// one before it left.
TEST_F(Form941, AdjustmentsAreKeptPerQuarter) {
  withheld("2026-02-13", 300);
  ok("set_941_adjustments",
     {{"year", 2026}, {"quarter", 1}, {"sickPay", -120.456}, {"tipsGtl", 0}, {"note", nullptr}});
  // Rounding to cents happens on saving, so the stored figure and the form can't differ.
  EXPECT_EQ(real("SELECT sick_pay FROM form_941_adjustments WHERE year = 2026 AND quarter = 1"),
            -120.46);
  auto f = quarter(2026, 1);
  EXPECT_EQ(f["sick_pay_adjustment"], -120.46);
  // 300.00 withheld less 120.46 leaves 179.54.
  EXPECT_NEAR(f["total_taxes_after"].get<double>(), 179.54, 1e-9);
  EXPECT_EQ(ok("get_941_adjustments", {{"year", 2026}, {"quarter", 1}}),
            json({{"sick_pay", -120.46}, {"tips_gtl", 0.0}, {"note", nullptr}}));

  ok("set_941_adjustments", {{"year", 2026}, {"quarter", 1}, {"sickPay", 1}, {"tipsGtl", -2},
                             {"note", "  from the insurer's statement "}});
  EXPECT_EQ(count("form_941_adjustments"), 1) << "updated in place";
  // The spaces around the note are trimmed on saving, which is also why the blank note below
  // counts as no note.
  EXPECT_EQ(quarter(2026, 1)["adjustment_note"], "from the insurer's statement");

  // Within half a cent of nothing and no note: the quarter keeps no row.
  ok("set_941_adjustments",
     {{"year", 2026}, {"quarter", 1}, {"sickPay", 0.004}, {"tipsGtl", -0.004}, {"note", "   "}});
  EXPECT_EQ(count("form_941_adjustments"), 0);
  f = quarter(2026, 1);
  EXPECT_EQ(f["sick_pay_adjustment"], 0.0);
  EXPECT_EQ(f["tips_gtl_adjustment"], 0.0);
  EXPECT_TRUE(f["adjustment_note"].is_null());

  EXPECT_EQ(refused("set_941_adjustments",
                    {{"year", 2026}, {"quarter", 5}, {"sickPay", 10}, {"tipsGtl", 0}}),
            "Validation error: Quarter must be 1\u20134");
  EXPECT_EQ(ok("get_941_adjustments", {{"year", 2026}, {"quarter", 7}}),
            json({{"sick_pay", 0.0}, {"tips_gtl", 0.0}, {"note", nullptr}}))
      << "reading back does not judge the quarter";
  // Neither the refused write nor the read of a quarter that doesn't exist left a row behind.
  EXPECT_EQ(count("form_941_adjustments"), 0);
}

TEST_F(Form941, LineSixteenTiesToLineTwelve) {
  withheld("2026-01-16", 100);
  withheld("2026-02-13", 100);
  withheld("2026-03-13", 50);
  ok("set_941_adjustments", {{"year", 2026}, {"quarter", 1}, {"sickPay", 1}, {"tipsGtl", 0}});
  EXPECT_EQ(quarter(2026, 1)["monthly_liabilities"], json({100.0, 101.0, 50.0}))
      << "the extra dollar goes to the later of the two largest months";
}

// Schedule B lists liability by day, so unlike the monthly split, the adjustment must land on a
// particular pay date.
TEST_F(Form941, ScheduleBOfASemiweeklyDepositor) {
  depositor("semiweekly");
  withheld("2026-01-05", 400);
  withheld("2026-01-20", 350);
  withheld("2026-01-20", 250);
  // The first day of the next quarter, to show that the schedule stops at the quarter's end.
  withheld("2026-04-01", 999);
  ok("set_941_adjustments", {{"year", 2026}, {"quarter", 1}, {"sickPay", 0}, {"tipsGtl", 0.02}});

  const auto b = quarter(2026, 1)["schedule_b"];
  ASSERT_TRUE(b.is_object());
  EXPECT_EQ(b["months"].size(), 3u);
  EXPECT_EQ(b["months"][0].size(), 31u);
  // Days are counted from zero within a month, so January 5 is cell 4 and January 20 is cell 19.
  // The latter holds 350 + 250 + 0.02 = 600.02.
  EXPECT_EQ(b["months"][0][4], 400.0);
  EXPECT_NEAR(b["months"][0][19].get<double>(), 600.02, 1e-9)
      << "two runs of one date share a cell, and the 0.02 lands on the latest pay date";
  EXPECT_NEAR(b["month_totals"][0].get<double>(), 1000.02, 1e-9);
  EXPECT_EQ(b["month_totals"][1], 0.0);
  EXPECT_NEAR(b["total"].get<double>(), 1000.02, 1e-9);

  depositor("Monthly");
  EXPECT_TRUE(quarter(2026, 1)["schedule_b"].is_null()) << "the status is compared exactly";
}

TEST_F(Form941, NotesOfAQuarterCoveredByThePreviousSystem) {
  // The previous system's last pay date falls inside the second quarter, and nothing has been
  // processed here for that quarter yet, so the note tells the reader to disregard the form.
  prior_payroll(employee_, 2026, "2026-05-15");
  EXPECT_EQ(quarter(2026, 2)["prior_payroll_note"],
            "Your previous payroll system covers this entire quarter (its last pay date was "
            "2026-05-15, and no payroll has been processed in Velquorn this quarter). File this "
            "quarter's Form 941 from the previous system and disregard this form. Q3 2026 is the "
            "first quarter this app's 941 covers in full.");
  // One paycheck after the previous system's last pay date splits the quarter between the two
  // systems. The note changes from "disregard this form" to adding the earlier figures.
  withheld("2026-06-12", 10);
  const auto split = quarter(2026, 2)["prior_payroll_note"].get<std::string>();
  EXPECT_NE(split.find("add the previous system's figures for 2026-04-01 through 2026-05-15"),
            std::string::npos)
      << split;
  EXPECT_TRUE(quarter(2026, 1)["prior_payroll_note"].is_null()) << "as-of date outside Q1";

  const auto ann = employee({{"first_name", "Ann"}});
  // An as-of date in the fourth quarter makes the first full quarter roll over into the next year.
  prior_payroll(ann, 2025, "2025-11-30");
  const auto q4 = quarter(2025, 4)["prior_payroll_note"].get<std::string>();
  EXPECT_NE(q4.find("Q1 2026 is the first quarter"), std::string::npos) << q4;
}

// --- the drafts -------------------------------------------------------------------------------

class TaxFormDrafts : public Form941 {
 protected:
  // Saves a draft, checks what each one must have in common (a null reply, a sound PDF, A4 pages,
  // both fonts) and returns the bytes for the test's own checks.
  std::string saved(std::string_view command, json args) {
    const auto path = (std::filesystem::path(::testing::TempDir()) /
                       fmt::format("{}-{}.pdf", command, ::testing::UnitTest::GetInstance()->random_seed()))
                          .string();
    // Two saves with one command use the same path, so an old file is removed first. Otherwise a
    // command that wrote nothing could pass on the earlier output.
    std::filesystem::remove(path);
    args["filePath"] = path;
    EXPECT_TRUE(ok(command, args).is_null());
    // Binary mode keeps the bytes as written, where text mode may translate line endings on some
    // platforms.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    EXPECT_TRUE(pdf_structure_ok(bytes));
    const auto facts = pdf_facts(bytes);
    // A4 is 210 x 297 mm, or about 595.3 x 841.9 points at 72 to the inch.
    EXPECT_NEAR(facts.width_pt, 595.3, 0.5) << "A4";
    EXPECT_NEAR(facts.height_pt, 841.9, 0.5);
    const auto fonts = pdf_fonts(bytes);
    EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos);
    // The trailing space matters: without it the search would match "Helvetica-Bold" and prove
    // nothing about the regular font.
    EXPECT_NE(fonts.find("Helvetica "), std::string::npos);
    return bytes;
  }
  // The baseline region of the first word `text` on the page, in millimetres from the bottom.
  double y_of(const std::string& pdf, std::string_view text, int page = 1) {
    const auto words = words_named(pdf_words(pdf), text, page);
    // A missing word gives -1, which is off the page, so a position check fails instead of reading
    // an empty list.
    return words.empty() ? -1 : words.front().y_bottom_mm;
  }
};

TEST_F(TaxFormDrafts, Form941WithScheduleBPage) {
  depositor("semiweekly");
  // Clearing the tax id makes the draft print a dash for the EIN, which is looked for below.
  exec("UPDATE company_settings SET company_name = 'Stone Farms', tax_id = NULL");
  withheld("2026-01-05", 400);
  withheld("2026-01-20", 600);
  ok("set_941_adjustments", {{"year", 2026}, {"quarter", 1}, {"sickPay", -120.456}, {"tipsGtl", 0}});
  const auto pdf = saved("save_form_941_pdf", {{"year", 2026}, {"quarter", 1}});
  EXPECT_EQ(pdf_facts(pdf).pages, 2);
  EXPECT_EQ(pdf_facts(pdf).title, "Form 941 2026 Q1");
  const auto one = pdf_text(pdf, 1);
  // 1,000.00 withheld less 120.46 of sick pay gives $879.54.
  for (const char* s : {"Employer's QUARTERLY Federal Tax Return", "Quarter 1, 2026", "EIN:",
                        "\u2014", "-$120.46", "$879.54", "Semiweekly schedule depositor",
                        "Prepared draft from your recorded payroll"})
    EXPECT_NE(one.find(s), std::string::npos) << s << "\n" << one;
  const auto two = pdf_text(pdf, 2);
  // The whole adjustment goes to the latest pay date: day 20 shows 600.00 - 120.46 = 479.54, while
  // day 5 keeps its 400.00.
  for (const char* s : {"Schedule B (Form 941)", "Stone Farms \u00b7 EIN", "Quarter 1, 2026",
                        "Month 1 (January)", "5: $400.00", "20: $479.54",
                        "Month 2 (February)", "No tax liability this month.",
                        "Total liability for the quarter (must equal Form 941 line 12)"})
    EXPECT_NE(two.find(s), std::string::npos) << s << "\n" << two;
  EXPECT_NEAR(y_of(pdf, "Schedule", 2), 275, 1.5);
}

TEST_F(TaxFormDrafts, MonthlyDepositorLinesAndRefusals) {
  depositor("monthly");
  withheld("2026-05-15", 250);
  const auto pdf = saved("save_form_941_pdf", {{"year", 2026}, {"quarter", 2}});
  EXPECT_EQ(pdf_facts(pdf).pages, 1) << "no Schedule B for a monthly depositor";
  const auto text = pdf_text(pdf);
  EXPECT_NE(text.find("Monthly schedule depositor"), std::string::npos) << text;
  EXPECT_NE(text.find("$250.00"), std::string::npos);
  EXPECT_NEAR(y_of(pdf, "Month"), 93, 1.5);
  EXPECT_NEAR(y_of(pdf, "5e"), 183, 1.5);

  // The folder doesn't exist, so the write has to fail after the form itself has been prepared.
  const auto missing = (std::filesystem::path(::testing::TempDir()) / "no-such-folder" / "f.pdf").string();
  const auto failed = refused("save_form_941_pdf", {{"year", 2026}, {"quarter", 2}, {"filePath", missing}});
  EXPECT_TRUE(failed.starts_with("Failed to save PDF: ")) << failed;
  EXPECT_FALSE(std::filesystem::exists(missing));
  // Both the quarter and the path are bad here. The validation message shows that the quarter is
  // judged before any writing is tried.
  EXPECT_EQ(refused("save_form_941_pdf", {{"year", 2026}, {"quarter", 9}, {"filePath", missing}}),
            "Validation error: Quarter must be 1\u20134");
}

TEST_F(TaxFormDrafts, AnnualDrafts) {
  // Wages less the HSA are 10,000 - 100 = 9,900. The 42 of FUTA is 0.6% of the first 7,000 of
  // wages, the amount looked for on Form 940.
  paid("2026-03-13", employee_, {{"gross_pay", 10000}, {"employer_futa", 42}, {"federal_tax", 900},
                                 {"hsa_contribution", 100}});
  prior_payroll(employee_, 2026, "2026-01-31");

  auto pdf = saved("save_form_94x_pdf", {{"year", 2026}, {"formName", "943"}});
  auto text = pdf_text(pdf);
  EXPECT_NE(text.find("Employer's Annual Federal Tax Return for Agricultural Employees"),
            std::string::npos);
  EXPECT_NE(text.find("$9,900.00"), std::string::npos) << "wages less the HSA\n" << text;
  EXPECT_NE(text.find("Prior-system payroll exists for 2026."), std::string::npos);
  // The same command with "941" gives the annual return, so the title has a year and no quarter.
  pdf = saved("save_form_94x_pdf", {{"year", 2026}, {"formName", "941"}});
  EXPECT_EQ(pdf_facts(pdf).title, "Form 941 2026");
  EXPECT_NE(pdf_text(pdf).find("Employer's ANNUAL Federal Tax Return"), std::string::npos);

  pdf = saved("save_form_940_pdf", {{"year", 2026}});
  text = pdf_text(pdf);
  for (const char* s : {"Employer's Annual Federal Unemployment (FUTA) Tax Return",
                        "4a Fringe benefits", "$7,000.00", "Part 5: FUTA tax liability by quarter",
                        "16d", "review each line before filing"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_EQ(text.find("4e Other"), std::string::npos) << "4e only with an amount";
  // Row 4a pushes line 5 and everything below it down by 7.
  EXPECT_NEAR(y_of(pdf, "16d") - y_of(pdf, "16a"), -21, 1.0);
  EXPECT_NEAR(y_of(pdf, "15"), 149, 1.5);
}

}  // namespace
}  // namespace velquorn::test
