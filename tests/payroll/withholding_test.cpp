// Federal and state income tax withheld from one paycheck: the built-in schedules, the state
// tables' kinds, the states with rules of their own and Connecticut's codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/payroll/withholding_service.h"

namespace velquorn::test {
namespace {

using models::FilingStatus;
using models::PayFrequency;
using models::StateTaxType;
namespace ws = withholding_service;

// Runs wages for one pay period through the withholding functions and compares the results to the
// cent. The federal and Connecticut tests loop over tables of cases, while the state tests build
// an employee, a home state and tax tables in StateFixture and pass them to
// calculate_state_withholding. Those tests change one input at a time on the same fixture, so
// later checks depend on what earlier lines left there. Where annual deductions or brackets apply,
// wages are multiplied by the periods in a year, the tax is worked out on that sum, and the result
// is divided back to one period.
TEST(FederalWithholding, PercentageMethodByYearStatusAndCertificate) {
  struct Case {
    const char* what;
    double wages;
    PayFrequency freq;
    FilingStatus status;
    bool multiple_jobs;
    // credit, other_income and deductions are yearly amounts, but extra is per paycheck. A credit
    // of 2,600 takes 100.00 off each of 26 checks (156.15 becomes 56.15), while an extra of 10
    // comes out as 10.00 even with no wages.
    double credit, other_income, deductions, extra;
    int year;
    double expected;
  };
  const auto S = FilingStatus::Single;
  const auto B = PayFrequency::Biweekly;
  // Other income of 2,600 less deductions of 5,200 lowers the annual income by 2,600; at 12 % that
  // is 312 a year or 12.00 a check, so 156.15 becomes 144.15. A credit of 10,000 is 384.62 a
  // check, more than the tax, so the tax stops at 0 before the extra 25 is added.
  const std::vector<Case> cases = {
      {"2026 single biweekly 2,000", 2000, B, S, false, 0, 0, 0, 0, 2026, 156.15},
      {"2026 multiple jobs halves the bounds", 2000, B, S, true, 0, 0, 0, 0, 2026, 270.19},
      {"2027 uses the 2026 schedule", 2000, B, S, false, 0, 0, 0, 0, 2027, 156.15},
      {"2025 schedule", 2000, B, S, false, 0, 0, 0, 0, 2025, 161.60},
      {"2024 uses the 2025 schedule", 2000, B, S, false, 0, 0, 0, 0, 2024, 161.60},
      {"married filing separately is single", 2000, B, FilingStatus::MarriedFilingSeparately,
       false, 0, 0, 0, 0, 2026, 156.15},
      {"head of household monthly", 5000, PayFrequency::Monthly, FilingStatus::HeadOfHousehold,
       false, 0, 0, 0, 0, 2026, 329.00},
      {"married jointly weekly, 22% bracket", 3000, PayFrequency::Weekly,
       FilingStatus::MarriedFilingJointly, false, 0, 0, 0, 0, 2026, 320.38},
      {"income exactly at a bound stays below it", 2375, PayFrequency::Monthly, S, false, 0, 0, 0,
       0, 2026, 103.33},
      {"top bracket has no ceiling", 100000, PayFrequency::Monthly, S, false, 0, 0, 0, 0, 2026,
       32833.35},
      {"other income and deductions move the annual income", 2000, B, S, false, 0, 2600, 5200, 0,
       2026, 144.15},
      {"credit above the tax gives only the extra", 2000, B, S, false, 10000, 0, 0, 25, 2026,
       25.00},
      {"credit part of the tax", 2000, B, S, false, 2600, 0, 0, 0, 2026, 56.15},
      {"no wages gives the extra", 0, B, S, false, 0, 0, 0, 10, 2026, 10.00},
      {"deductions below zero income", 500, B, S, false, 0, 0, 100000, 0, 2026, 0.00},
  };
  for (const Case& c : cases) {
    // The values are matched to the certificate by position. The last four are all doubles, so
    // swapping two of them would still compile and only show up as wrong amounts.
    ws::FederalCertificate w4{c.freq, c.status, c.multiple_jobs, c.credit,
                              c.other_income, c.deductions, c.extra};
    // EXPECT_DOUBLE_EQ allows only a tiny floating-point difference, so the function has to return
    // an amount already rounded to cents.
    EXPECT_DOUBLE_EQ(ws::calculate_federal_withholding(c.wages, w4, c.year), c.expected)
        << c.what;
  }
}

// Starts with no tables and no home state set. At the biweekly frequency, wages of 2,000 stand for
// 52,000 a year; tests that need other periods change the frequency themselves.
struct StateFixture {
  models::Employee employee;
  ws::StateWithholdingContext ctx;
  StateFixture() {
    employee.pay_frequency = PayFrequency::Biweekly;
    // The context points at this object's own employee, so edits to f.employee are seen by the
    // next call. A copied fixture would still point at the first one's employee.
    ctx.employee = &employee;
    ctx.status = FilingStatus::Single;
  }
  models::StateTaxTable& table(const std::string& code, StateTaxType type,
                               std::optional<double> rate = std::nullopt, int year = 2026) {
    // A second call for the same code reuses the entry: kind, rate and year are overwritten, but
    // deductions, allowances and brackets set earlier stay.
    auto& set = ctx.tables[code];
    set.table.state_code = code;
    set.table.tax_type = type;
    set.table.flat_rate = rate;
    set.table.tax_year = year;
    return set.table;
  }
  void bracket(const std::string& code, const char* status, double threshold, double rate,
               double base, int order) {
    // Call table() first, since this line on its own would create an entry with no code, kind or
    // year filled in. The row's status text is what the lookup matches.
    ctx.tables[code].brackets.push_back({std::nullopt, 0, status, threshold, rate, base, order});
  }
  double of(const std::string& code, double wages) {
    return ws::calculate_state_withholding(ctx, code, wages);
  }
};

TEST(StateWithholding, FallbackRatesWithoutATable) {
  StateFixture f;
  struct Case {
    const char* code;
    double expected;
  };
  const std::vector<Case> cases = {{"XX", 50.00}, {"ny", 65.00}, {"TX", 0},   {"XYZ", 50.00},
                                   {"CT", 69.90}, {"AZ", 45.00}, {"nj", 55.00}, {"CA", 72.50}};
  // With wages of 1,000, each expected amount is ten times the fallback percentage: "ny" at 65.00
  // is 6.5 %, and an unknown code gets 5 %. Lower-case codes must find the same rate.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(f.of(c.code, 1000), c.expected) << c.code;
}

TEST(StateWithholding, TableKindsAndTheirDeductions) {
  {
    StateFixture f;
    f.table("OH", StateTaxType::FlatRate, 0.044).standard_deduction_single = 5500;
    EXPECT_DOUBLE_EQ(f.of("OH", 2000), 78.69) << "flat rate after the standard deduction";
    // The 5,500 deduction from the first table is still set, so 200.00 also shows that this kind
    // ignores it.
    f.table("OH", StateTaxType::FederalPercentage, 0.2);
    EXPECT_DOUBLE_EQ(f.of("OH", 1000), 200.00) << "a share of the period's wages";
    f.table("OH", StateTaxType::NoTax, 0.05);
    EXPECT_DOUBLE_EQ(f.of("OH", 1000), 0) << "no tax";
    f.table("OH", StateTaxType::FlatRate, std::nullopt);
    EXPECT_DOUBLE_EQ(f.of("OH", 1000), 0) << "a missing rate counts as none";
  }
  {
    StateFixture f;  // allowances off annual wages, credits off the annual tax
    // t refers to the table inside the context, so changing it below alters what the next call
    // reads.
    auto& t = f.table("IL", StateTaxType::FlatRate, 0.05);
    t.allowance_value = 2600;
    t.additional_exemption = 26;
    f.employee.state_allowances = 1;
    EXPECT_DOUBLE_EQ(f.of("IL", 2000), 94.00);  // ((52000-2600)*0.05 - 26) / 26
    // The annual 52,000 is under this minimum, so nothing is withheld although the formula would
    // give 94.00.
    t.minimum_withholding_threshold = 60000;
    EXPECT_DOUBLE_EQ(f.of("IL", 2000), 0) << "below the minimum";
  }
  {
    StateFixture f;  // South Carolina: no deduction without allowances, else capped at 10 %
    // Without allowances the 15,000 is ignored: 52,000 * 0.05 / 26 = 100.00. With one allowance
    // the deduction is the smaller of 15,000 and 10 % of 52,000, giving 46,800 * 0.05 / 26 =
    // 90.00.
    f.table("SC", StateTaxType::FlatRate, 0.05).standard_deduction_single = 15000;
    EXPECT_DOUBLE_EQ(f.of("SC", 2000), 100.00);
    f.employee.state_allowances = 1;
    EXPECT_DOUBLE_EQ(f.of("SC", 2000), 90.00);  // deduction 5,200
  }
  {
    StateFixture f;  // Colorado's exemption amount replaces the standard deduction
    f.employee.state = "CO";
    f.ctx.home_state = "CO";
    f.table("CO", StateTaxType::FlatRate, 0.044).standard_deduction_single = 15000;
    EXPECT_DOUBLE_EQ(f.of("CO", 2000), 62.62);  // (52000-15000)*0.044/26
    f.employee.state_exemption_amount = 5000;
    EXPECT_DOUBLE_EQ(f.of("CO", 2000), 79.54);  // (52000-5000)*0.044/26
    // employee.state still says CO here, so it is not enough by itself: the context's home_state
    // has to match for the amount to count.
    f.ctx.home_state = "NY";
    EXPECT_DOUBLE_EQ(f.of("CO", 2000), 62.62) << "the amount counts only in the home state";
  }
  {
    StateFixture f;  // Mississippi takes the amount on top of the deduction
    f.ctx.home_state = "MS";
    f.table("MS", StateTaxType::FlatRate, 0.044).standard_deduction_single = 2300;
    f.employee.state_exemption_amount = 6000;
    EXPECT_DOUBLE_EQ(f.of("MS", 2000), 73.95);  // (52000-2300-6000)*0.044/26
  }
}

TEST(StateWithholding, StatesWithRulesOfTheirOwn) {
  {
    StateFixture f;  // Arizona's elected rate, home state only, table required
    f.ctx.home_state = "AZ";
    f.employee.state_withholding_rate = 0.02;
    EXPECT_DOUBLE_EQ(f.of("AZ", 1000), 45.00) << "no table: fallback, not the elected rate";
    f.table("AZ", StateTaxType::FlatRate, 0.025);
    // The elected 2 % wins over the table's 2.5 % once a table exists.
    EXPECT_DOUBLE_EQ(f.of("AZ", 1000), 20.00);
    f.ctx.home_state = "NY";
    EXPECT_DOUBLE_EQ(f.of("AZ", 1000), 25.00) << "living elsewhere: the table's own type";
  }
  {
    StateFixture f;  // Utah 2026: the deduction's credit shrinks above 9,348 a year
    f.employee.pay_frequency = PayFrequency::Monthly;
    f.table("UT", StateTaxType::FlatRate, 0.045).standard_deduction_single = 10000;
    // The deduction works as a credit of 10,000 * 0.045 = 450 a year. At 24,000 a year it loses
    // about 190, or 1.3 % of the 14,652 above the line, so tax is 1,080 - 259.52 = 820.48, or
    // 68.37 a month.
    EXPECT_DOUBLE_EQ(f.of("UT", 2000), 68.37);
    // The tax on 6,000 is 270, less than the 450 credit, so the result stops at 0 instead of going
    // negative.
    EXPECT_DOUBLE_EQ(f.of("UT", 500), 0) << "whole credit at 6,000 a year";
    f.table("UT", StateTaxType::FlatRate, 0.045, 2025).standard_deduction_single = 10000;
    EXPECT_DOUBLE_EQ(f.of("UT", 2000), 52.50) << "other years: the plain flat rate";
  }
  {
    StateFixture f;  // California 2026's low-income line
    f.employee.pay_frequency = PayFrequency::Monthly;
    f.ctx.status = FilingStatus::MarriedFilingJointly;
    f.employee.state_allowances = 2;
    auto& t = f.table("CA", StateTaxType::Bracketed);
    // Set far below the wages so that the zero at 37,791 comes from the low-income line and not
    // from the table's own minimum.
    t.minimum_withholding_threshold = 1;
    f.bracket("CA", "married_filing_jointly", 0, 0.01, 0, 1);
    EXPECT_DOUBLE_EQ(f.of("CA", 37791.0 / 12), 0) << "37,791 a year";
    EXPECT_GT(f.of("CA", 37791.01 / 12), 0) << "37,791.01 a year";
  }
  {
    StateFixture f;  // New Jersey: its own table letters and status rows
    f.ctx.home_state = "NJ";
    f.table("NJ", StateTaxType::Bracketed);
    f.bracket("NJ", "single", 0, 0.01, 0, 1);
    f.bracket("NJ", "married_filing_jointly", 0, 0.02, 0, 1);
    f.bracket("NJ", "table_c", 0, 0.03, 0, 1);
    EXPECT_DOUBLE_EQ(f.of("NJ", 2600), 26.00) << "single rows";
    f.ctx.status = FilingStatus::MarriedFilingJointly;
    EXPECT_DOUBLE_EQ(f.of("NJ", 2600), 52.00) << "married selects the joint rows";
    f.ctx.status = FilingStatus::MarriedFilingSeparately;
    EXPECT_DOUBLE_EQ(f.of("NJ", 2600), 26.00) << "married separately reads table A";
    // The letter is trimmed and upper-cased, then picks the table_c rows ahead of the filing
    // status, which is still married separately.
    f.employee.state_rate_table = " c ";
    EXPECT_DOUBLE_EQ(f.of("NJ", 2600), 78.00) << "rate table C";
    f.ctx.home_state = "NY";
    EXPECT_DOUBLE_EQ(f.of("NJ", 2600), 26.00) << "a non-resident's letter is not used";
  }
}

TEST(StateWithholding, BracketsWalkedInOrderWithTheBoundBelow) {
  StateFixture f;
  f.employee.pay_frequency = PayFrequency::Monthly;
  f.table("NY", StateTaxType::Bracketed);
  // The base of 240 is the tax on the first 12,000 at 2 %, so this row's 10 % applies only to
  // income above its threshold. The order value, not the stored position, decides the walk.
  f.bracket("NY", "single", 12000, 0.10, 240, 2);  // stored out of order
  f.bracket("NY", "single", 0, 0.02, 0, 1);
  EXPECT_DOUBLE_EQ(f.of("NY", 1000), 20.00) << "12,000 a year sits in the bracket below";
  EXPECT_DOUBLE_EQ(f.of("NY", 2000), 120.00);  // 240 + 12000*0.10 = 1440 / 12
  f.ctx.status = FilingStatus::HeadOfHousehold;
  EXPECT_DOUBLE_EQ(f.of("NY", 2000), 120.00) << "no rows of the status: single rows";
  StateFixture g;
  g.table("NY", StateTaxType::Bracketed);
  // This fixture is still biweekly, so 100 is 2,600 a year, short of the 5,000 where the first row
  // starts.
  g.bracket("NY", "single", 5000, 0.02, 0, 1);
  EXPECT_DOUBLE_EQ(g.of("NY", 100), 0) << "below the first threshold";
}

TEST(ConnecticutWithholding, EveryCodeAndTheSteps) {
  struct Case {
    const char* what;
    // Divided by periods before the call, because the function takes one period's wages and
    // annualizes them again.
    double annual;
    int periods;
    FilingStatus status;
    std::optional<std::string> code;
    double expected;
  };
  const auto S = FilingStatus::Single;
  // The pairs a cent apart fix which side of a step its bound belongs to. At 15,000 code A leaves
  // 15 of a yearly tax of 60 (1.25 a month); one cent more leaves 18 (1.50). Code E uses 520,000
  // so that its zero cannot come from low wages.
  const std::vector<Case> cases = {
      {"F worked example", 52000, 26, S, "F", 73.04},
      {"no code, single: F", 52000, 26, S, std::nullopt, 73.04},
      {"unknown letter: default", 52000, 26, S, "X", 73.04},
      {"N: 6.99 % flat, trimmed and upper-cased", 52000, 26, S, " n ", 139.80},
      {"E: nothing", 520000, 26, S, "E", 0},
      {"D: no exemption or credit, A's add-back", 52000, 26, S, "D", 82.12},
      {"B: head of household", 52000, 26, S, "B", 59.37},
      {"head of household default is B", 52000, 26, FilingStatus::HeadOfHousehold, std::nullopt,
       59.37},
      {"C: joint table", 52000, 26, S, "C", 32.18},
      {"F at 30,000 keeps the whole exemption", 30000, 12, S, "F", 30.10},
      {"F at 30,000.01 loses 1,000", 30000.01, 12, S, "F", 33.29},
      {"F above 44,000 has none", 44000.01, 12, S, "F", 129.75},
      {"A at 15,000: 75 % credit", 15000, 12, S, "A", 1.25},
      {"A at 15,000.01: 70 % credit", 15000.01, 12, S, "A", 1.50},
      {"zero wages", 0, 26, S, "A", 0},
      {"zero wages under N", 0, 26, S, "N", 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ws::connecticut_withholding(c.annual / c.periods, c.periods, c.status, c.code),
                     c.expected)
        << c.what;
}

TEST(ConnecticutWithholding, ATableSwitchesItOnAndTheCodeIsTheResidents) {
  StateFixture f;
  f.ctx.home_state = "CT";
  f.employee.state_rate_table = "N";
  // At 50 % this table would take 1,000.00, so 139.80 can only be code N's 6.99 % of 2,000.
  f.table("CT", StateTaxType::FlatRate, 0.5);
  EXPECT_DOUBLE_EQ(f.of("CT", 2000), 139.80) << "the table's own rate is not used";
  f.ctx.home_state = "NY";
  EXPECT_DOUBLE_EQ(f.of("CT", 2000), 73.04) << "a non-resident gets the status default";
  // The table's kind still matters: NoTax is honoured before the Connecticut codes are considered.
  f.table("CT", StateTaxType::NoTax);
  EXPECT_DOUBLE_EQ(f.of("CT", 2000), 0);
}

}  // namespace
}  // namespace velquorn::test
