/*
 * Works out the federal and state income tax to withhold from one paycheck. Wages of the pay
 * period are scaled to a year by the pay frequency, taxed by yearly tables, and the result is
 * divided back to the period and rounded to cents. Federal tax uses the schedules compiled in
 * here. State tax uses the tables of the caller's context, with special rules for some states, a
 * separate calculation for Connecticut, and a flat rate on the period's wages where the context
 * has no table. Nothing is stored between calls, and the inputs are only read.
 */
#include "services/payroll/withholding_service.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/ascii.h"
#include "common/money.h"
#include "common/text.h"

namespace velquorn::withholding_service {

namespace {

using money::round_cents;

// One row of a yearly schedule: tax is base plus rate times the income above lower. For 50,000 in
// the 2025 single schedule that is 5,578.50 + 1,525 x 0.22 = 5,914.00.
struct Bracket {
  double lower;
  double rate;
  double base;
};
// Rows must rise by lower bound, because the search below finds a bracket by comparing a row with
// the one after it.
struct Schedule {
  std::array<Bracket, 7> brackets;
  double standard_deduction;
};

// The schedules' base amounts are the published constants, not sums of the rows below them.
constexpr Schedule kSingle2025{{{{0, 0.10, 0},
                                 {11925, 0.12, 1192.50},
                                 {48475, 0.22, 5578.50},
                                 {103350, 0.24, 17651},
                                 {197300, 0.32, 40199},
                                 {250525, 0.35, 57231},
                                 {626350, 0.37, 188769.75}}},
                               15000};
constexpr Schedule kJoint2025{{{{0, 0.10, 0},
                                {23850, 0.12, 2385},
                                {96950, 0.22, 11157},
                                {206700, 0.24, 35302},
                                {394600, 0.32, 80398},
                                {501050, 0.35, 114462},
                                {751600, 0.37, 202154.50}}},
                              30000};
constexpr Schedule kHead2025{{{{0, 0.10, 0},
                               {17000, 0.12, 1700},
                               {64850, 0.22, 7442},
                               {103350, 0.24, 15912},
                               {197300, 0.32, 38460},
                               {250500, 0.35, 55484},
                               {626350, 0.37, 187031.50}}},
                             22500};
constexpr Schedule kSingle2026{{{{0, 0.10, 0},
                                 {12400, 0.12, 1240},
                                 {50400, 0.22, 5800},
                                 {105700, 0.24, 17966},
                                 {201775, 0.32, 41024},
                                 {256225, 0.35, 58448},
                                 {640600, 0.37, 192979.25}}},
                               16100};
constexpr Schedule kJoint2026{{{{0, 0.10, 0},
                                {24800, 0.12, 2480},
                                {100800, 0.22, 11600},
                                {211400, 0.24, 35932},
                                {403550, 0.32, 82048},
                                {512450, 0.35, 116896},
                                {768700, 0.37, 206583.50}}},
                              32200};
constexpr Schedule kHead2026{{{{0, 0.10, 0},
                               {17700, 0.12, 1770},
                               {67450, 0.22, 7740},
                               {105700, 0.24, 16155},
                               {201750, 0.32, 39207},
                               {256200, 0.35, 56631},
                               {640600, 0.37, 191171}}},
                             24150};

// Years before 2025 read the 2025 figures and years after 2026 the 2026 ones. Statuses other than
// joint and head of household, married filing separately among them, use the single schedule.
const Schedule& schedule_for(FilingStatus s, std::int32_t year) {
  const bool later = year >= 2026;
  switch (s) {
    case FilingStatus::MarriedFilingJointly: return later ? kJoint2026 : kJoint2025;
    case FilingStatus::HeadOfHousehold: return later ? kHead2026 : kHead2025;
    default: return later ? kSingle2026 : kSingle2025;
  }
}

bool same_code(std::string_view a, std::string_view b) { return ascii::to_upper(a) == ascii::to_upper(b); }

// A started step counts, an exact multiple does not.
double started_steps(double over, double step) {
  // 2,500 over in steps of 1,000 gives 3, and 2,000 gives 2. The small subtraction keeps division
  // noise just above a whole number from starting another step; a negative excess gives 0.
  return std::max(std::ceil(over / step - 1e-9), 0.0);
}

}  // namespace

// Any other frequency counts as 26 periods. The result is never zero, which the divisions by it
// rely on.
int periods_per_year(PayFrequency f) {
  switch (f) {
    case PayFrequency::Weekly: return 52;
    case PayFrequency::Semimonthly: return 24;
    case PayFrequency::Monthly: return 12;
    default: return 26;
  }
}

// The values are matched by position, so their order must follow the certificate's declaration.
FederalCertificate federal_certificate_of(const models::Employee& e) {
  return {e.pay_frequency, e.filing_status, e.multiple_jobs,     e.dependent_credit,
          e.other_income,  e.deductions,    e.extra_withholding};
}

// Example: 2,000 every two weeks, single, 2025, nothing else claimed. The year is 52,000 - 15,000
// = 37,000, the tax 1,192.50 + 25,075 x 0.12 = 4,201.50, and a 26th of it 161.60.
double calculate_federal_withholding(double taxable_wages, const FederalCertificate& w4,
                                     std::int32_t tax_year) {
  const double p = periods_per_year(w4.pay_frequency);
  const Schedule& sched = schedule_for(w4.filing_status, tax_year);
  // With multiple jobs the standard deduction, the bracket bounds and the base amounts are all
  // halved. Halving the bounds without the bases would make the tax jump at each bracket edge.
  const double half = w4.multiple_jobs ? 0.5 : 1.0;
  // Other income and deductions are yearly amounts and are not multiplied by the periods, unlike
  // the wages.
  double annual = taxable_wages * p + w4.other_income - sched.standard_deduction * half -
                  w4.deductions;
  if (annual < 0) annual = 0;
  double tax = 0;
  const auto& b = sched.brackets;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double lower = b[i].lower * half;
    const bool last = i + 1 == b.size();
    // Income exactly on a bound belongs to the lower bracket, and the last one is open-ended. Zero
    // income matches no row, which leaves the tax at 0.
    if (lower < annual && (last || b[i + 1].lower * half >= annual)) {
      tax = (annual - lower) * b[i].rate + b[i].base * half;
      break;
    }
  }
  // The credit is yearly and stops at zero before the extra amount is added, so unused credit
  // never eats into it: tax 1,200, credit 2,000 and extra 25 still withhold 25 per paycheck.
  tax = std::max(tax - w4.dependent_credit, 0.0);
  return round_cents(tax / p + w4.extra_withholding);
}

double fallback_state_rate(std::string_view state_code) {
  struct Rate {
    const char* codes;
    double rate;
  };
  // The array size must equal the number of rows: a spare element would hold a null pointer, from
  // which no string view can be made.
  static constexpr std::array<Rate, 30> kRates = {{
      {"AK FL NV SD TX WA WY TN NH", 0},
      {"ND", 0.0264},
      {"IN", 0.0305},
      {"PA", 0.0307},
      {"KY", 0.035},
      {"OH LA", 0.04},
      {"MI", 0.0425},
      {"CO AR", 0.044},
      {"AZ AL", 0.045},
      {"UT", 0.0465},
      {"NC OK", 0.0475},
      {"MO", 0.048},
      {"NM", 0.049},
      {"IL", 0.0495},
      {"GA", 0.0499},
      {"KS", 0.052},
      {"WI", 0.053},
      {"NJ", 0.055},
      {"VA", 0.0575},
      {"NE WV ID", 0.058},
      {"MT", 0.059},
      {"RI", 0.0599},
      {"IA", 0.06},
      {"NY MN SC", 0.065},
      {"DE", 0.066},
      {"CT", 0.0699},
      {"ME", 0.0715},
      {"CA", 0.0725},
      {"OR HI", 0.08},
      {"VT DC", 0.0875},
  }};
  const std::string code = ascii::to_upper(state_code);
  if (code.size() == 2) {
    for (const Rate& r : kRates) {
      std::string_view codes = r.codes;
      // Codes are two letters with one space between them, so each starts three characters after
      // the last. A new code must keep that spacing or it will not be found.
      for (std::size_t at = 0; at + 2 <= codes.size(); at += 3)
        if (codes.substr(at, 2) == code) return r.rate;
    }
  }
  // Reached by states without a row, such as MA, MD and MS, and by blank or malformed codes. The
  // code is not trimmed, so one with a stray space ends up here too.
  return 0.05;
}

// For these states the employee's exemption amount lowers taxable income; for CO it also takes the
// place of the standard deduction in the state calculation.
bool state_uses_exemption_amount(std::string_view state_code) {
  const std::string code = ascii::to_upper(state_code);
  return code == "MS" || code == "CO";
}

namespace {

// Connecticut's tax on the year's taxable wages by its withholding code's rate table (B: head of
// household, C: joint, any other: single).
double connecticut_rate_tax(char code, double ti) {
  struct Row {
    double threshold, rate, base;
  };
  static constexpr std::array<Row, 7> kSingleRows = {{{0, 0.02, 0},
                                                      {10000, 0.045, 200},
                                                      {50000, 0.055, 2000},
                                                      {100000, 0.06, 4750},
                                                      {200000, 0.065, 10750},
                                                      {250000, 0.069, 14000},
                                                      {500000, 0.0699, 31250}}};
  static constexpr std::array<Row, 7> kHeadRows = {{{0, 0.02, 0},
                                                    {16000, 0.045, 320},
                                                    {80000, 0.055, 3200},
                                                    {160000, 0.06, 7600},
                                                    {320000, 0.065, 17200},
                                                    {400000, 0.069, 22400},
                                                    {800000, 0.0699, 50000}}};
  static constexpr std::array<Row, 7> kJointRows = {{{0, 0.02, 0},
                                                     {20000, 0.045, 400},
                                                     {100000, 0.055, 4000},
                                                     {200000, 0.06, 9500},
                                                     {400000, 0.065, 21500},
                                                     {500000, 0.069, 28000},
                                                     {1000000, 0.0699, 62500}}};
  // Codes A, D and F all read the single rows.
  const auto& rows = code == 'B' ? kHeadRows : code == 'C' ? kJointRows : kSingleRows;
  double rate_tax = 0;
  // There is no break: each row below the income overwrites the one before, so the rows must rise
  // by threshold. For 60,000 in the single rows the last match gives 2,000 + 10,000 x 0.055 =
  // 2,550.
  if (ti > 0) {
    for (const Row& r : rows)
      if (r.threshold < ti) rate_tax = (ti - r.threshold) * r.rate + r.base;
  }
  return rate_tax;
}

}  // namespace

// Example: 1,000 a week under code A is 52,000 a year, too high for an exemption. Rate tax 2,110
// plus add-back 25 makes 2,135, the credit share of 0.02 leaves 2,092.30, and a 52nd of that is
// 40.24.
double connecticut_withholding(double wages, int periods, FilingStatus status,
                               const std::optional<std::string>& code_text) {
  const double v = std::max(wages * periods, 0.0);
  char code = 0;
  if (code_text) {
    // Only the first character of the trimmed text counts, in either case. Text starting with
    // anything else is treated like no code, and the filing status decides.
    const std::string t = ascii::to_upper(unicode::trim_white_space(*code_text));
    if (!t.empty() && std::string_view("ABCDEFN").find(t.front()) != std::string_view::npos)
      code = t.front();
  }
  if (code == 0) {
    // Joint filers get A here, like the remaining statuses; C applies only when it was chosen
    // explicitly.
    switch (status) {
      case FilingStatus::Single: code = 'F'; break;
      case FilingStatus::HeadOfHousehold: code = 'B'; break;
      default: code = 'A'; break;
    }
  }
  // E withholds nothing and N takes a flat share of the wages; neither goes through the exemption,
  // add-back or credit steps.
  if (code == 'E') return 0;
  if (code == 'N') return round_cents(v * 0.0699 / periods);

  // The exemption starts at amount, shrinks above phase_start and is gone above limit. c1 to c5
  // are the yearly wages at which the credit share changes its rule.
  struct Exemption {
    double limit, phase_start, amount, c1, c2, c3, c4, c5;
  };
  std::optional<Exemption> ex;
  switch (code) {
    case 'A': ex = Exemption{35000, 24000, 12000, 15000, 18500, 20000, 25000, 48000}; break;
    case 'B': ex = Exemption{56000, 38000, 19000, 24000, 27500, 34000, 44000, 74000}; break;
    case 'C': ex = Exemption{71000, 48000, 24000, 30000, 33500, 40000, 50000, 96000}; break;
    case 'F': ex = Exemption{44000, 30000, 15000, 18800, 22300, 25000, 31300, 60000}; break;
    default: break;  // D: no exemption, no credit
  }
  double x = 0;
  if (ex && v <= ex->limit) {
    x = ex->amount;
    // Under code A, 26,500 is 2,500 past the start, which makes 3 steps: 12,000 - 3,000 = 9,000
    // exempt.
    if (v > ex->phase_start) x = std::max(x - 1000 * started_steps(v - ex->phase_start, 1000), 0.0);
  }
  const double ti = std::max(v - x, 0.0);

  const double rate_tax = connecticut_rate_tax(code, ti);

  struct Phase {
    double add_start, add_step, add_amount, z1, z2, step, a1, b2, a2, flat, z3, b3, a3, top;
  };
  // These values serve A and D. F changes only the first two and keeps the rest; B and C replace
  // the whole set, matched by position.
  Phase ph{50250, 2500, 25, 105000, 200000, 5000, 25, 340, 90, 2950, 500000, 3000, 50, 3400};
  if (code == 'F') {
    ph.add_start = 56500;
    ph.add_step = 5000;
  } else if (code == 'B') {
    ph = {78500, 4000, 40, 168000, 320000, 8000, 40, 540, 140, 4600, 800000, 4680, 80, 5320};
  } else if (code == 'C') {
    ph = {100500, 5000, 50, 210000, 400000, 10000, 50, 680, 180, 5900, 1000000, 6000, 100, 6800};
  }
  // Based on yearly wages before the exemption. Under code A, 60,000 is 9,750 over, so 4 started
  // steps of 25 add 100; after 10 steps the amount stays at 250.
  const double add_back =
      std::min(started_steps(v - ph.add_start, ph.add_step), 10.0) * ph.add_amount;
  auto n = [&](double from) { return started_steps(v - from, ph.step); };
  // Tests run from low to high and each relies on the ones before having failed. The first step
  // past z2 or z3 is already in b2 or b3, hence the minus 1: under code A, 212,000 is 3 steps past
  // 200,000 and gives 340 + 2 x 90 = 520.
  double recapture = 0;
  if (v <= ph.z1) recapture = 0;
  else if (v <= ph.z2) recapture = ph.a1 * std::min(n(ph.z1), 10.0);
  else if (v <= ph.z2 + 29 * ph.step) recapture = ph.b2 + ph.a2 * (n(ph.z2) - 1);
  else if (v <= ph.z3) recapture = ph.flat;
  else if (v <= ph.z3 + 8 * ph.step) recapture = ph.b3 + ph.a3 * (n(ph.z3) - 1);
  else recapture = ph.top;

  // The share of the tax that is forgiven, falling as wages rise. Under code A, 16,200 is 3
  // started steps of 500 past 15,000, so q is 0.70 - 2 x 0.05 = 0.60. Code D has no exemption
  // record and stays at 0.
  double q = 0;
  if (ex) {
    auto m = [&](double from) { return started_steps(v - from, 500); };
    if (v <= ex->c1) q = 0.75;
    else if (v <= ex->c2) q = std::max(0.70 - 0.05 * (m(ex->c1) - 1), 0.40);
    else if (v <= ex->c3) q = 0.35;
    else if (v <= ex->c4) q = std::max(0.30 - 0.05 * (m(ex->c3) - 1), 0.15);
    else if (v <= ex->c5) q = std::max(0.14 - 0.01 * (m(ex->c4) - 1), 0.10);
    else if (v <= ex->c5 + 4500) q = std::max(0.09 - 0.01 * (m(ex->c5) - 1), 0.0);
  }
  return round_cents(std::max((1 - q) * (rate_tax + add_back + recapture), 0.0) / periods);
}

namespace {

// The brackets of the filing status the employee's state table is read by (NJ's chosen rate
// table, or married for a head of household there), else the married or single ones; in the
// order stored.
std::vector<const models::StateTaxBracket*> state_brackets(
    const StateTableSet& set, std::string_view state_code, FilingStatus s,
    const std::optional<std::string>& rate_table) {
  const bool married = s == FilingStatus::MarriedFilingJointly;
  std::string wanted;
  const bool nj = same_code(state_code, "NJ");
  // Only a single letter from A to E selects a table; anything else leaves this empty and the
  // filing status decides.
  std::optional<char> nj_table;
  if (nj && rate_table) {
    const std::string code = ascii::to_upper(unicode::trim_white_space(*rate_table));
    if (code.size() == 1 && code[0] >= 'A' && code[0] <= 'E') nj_table = code[0];
  }
  if (nj_table) {
    // The names stand in letter order, since the letter's distance from A is the index.
    static constexpr std::array<const char*, 5> kNames = {"single", "married_filing_jointly",
                                                         "table_c", "table_d", "table_e"};
    wanted = kNames[static_cast<std::size_t>(*nj_table - 'A')];
  } else if (nj) {
    wanted = (married || s == FilingStatus::HeadOfHousehold) ? "married_filing_jointly" : "single";
  } else {
    wanted = std::string(models::as_str(s));
  }
  // `status` is lower case. A stored status is nearly always plain ASCII, compared without
  // making a lowered copy (a run does this for every bracket of every paycheck); any other text
  // is lowered in full, where a non-ASCII letter may lower to an ASCII one.
  auto is_status = [](std::string_view stored, std::string_view status) {
    const bool plain = std::all_of(stored.begin(), stored.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return plain ? ascii::equal_ignoring_case(stored, status) : unicode::to_lower(stored) == status;
  };
  // The result points into the set's own brackets, so the set must outlive it and stay unchanged
  // while it is used.
  auto rows_of = [&](std::string_view status) {
    std::vector<const models::StateTaxBracket*> out;
    for (const auto& b : set.brackets)
      if (is_status(b.filing_status, status)) out.push_back(&b);
    return out;
  };
  auto rows = rows_of(wanted);
  // A status without rows of its own falls back to married for joint filers and single for others,
  // then to single. The list is empty only if the set has none of these either.
  if (rows.empty()) rows = rows_of(married ? "married" : "single");
  if (rows.empty()) rows = rows_of("single");
  return rows;
}

}  // namespace

double calculate_state_withholding(const StateWithholdingContext& ctx, std::string_view state_code,
                                   double w) {
  const auto found = ctx.tables.find(state_code);
  // The fallback takes the period's wages directly, with no deduction, allowance or credit: 2,000
  // in IL gives 2,000 x 0.0495 = 99.00.
  if (found == ctx.tables.end()) return round_cents(w * fallback_state_rate(state_code));
  const models::StateTaxTable& t = found->second.table;
  const models::Employee& e = *ctx.employee;
  const int p = periods_per_year(e.pay_frequency);
  const double s_annual = w * p;
  const FilingStatus s = ctx.status;
  const bool married = s == FilingStatus::MarriedFilingJointly;
  // The additional allowances, exemption amount, elected rate and rate table count only in the
  // home state. The plain allowances and the filing status apply in any state.
  const bool home = same_code(state_code, ctx.home_state);
  const double n = e.state_allowances;
  const double k = home ? e.state_additional_allowances : 0;
  const double ex = home ? e.state_exemption_amount : 0;
  const std::optional<double> elected = home ? e.state_withholding_rate : std::nullopt;
  const std::optional<std::string> rate_table = home ? e.state_rate_table : std::nullopt;
  const std::string table_state = ascii::to_upper(t.state_code);

  // The elected rate is a fraction of the period's wages, so 0.02 of 2,000 withholds 40.00. An
  // elected zero is still a choice and withholds nothing.
  if (table_state == "AZ" && elected) return round_cents(w * *elected);
  // The stored table decides only whether there is a tax at all; its rates and deductions are not
  // used for CT.
  if (table_state == "CT" && t.tax_type != models::StateTaxType::NoTax)
    return connecticut_withholding(w, p, s, rate_table);
  switch (t.tax_type) {
    case models::StateTaxType::NoTax: return 0;
    case models::StateTaxType::FederalPercentage: return round_cents(w * t.flat_rate.value_or(0));
    default: break;
  }

  // This lowers income before the rates apply, whereas the credit below is taken off the yearly
  // tax. Negative entries count as zero, so they cannot raise the tax.
  const double r_exempt = std::max(k, 0.0) * t.additional_allowance_value +
                          std::max(n, 0.0) * t.allowance_value +
                          (state_uses_exemption_amount(table_state) ? std::max(ex, 0.0) : 0.0);
  // Despite the field's name, it is used as an amount of tax per allowance, not as exempt income.
  const double credit = std::max(n, 0.0) * t.additional_exemption;
  double d = 0;
  if (!(table_state == "CO" && ex > 0)) {
    switch (s) {
      case FilingStatus::MarriedFilingJointly:
        // In CA a joint filer with fewer than two allowances gets the single deduction.
        d = (table_state == "CA" && n < 2) ? t.standard_deduction_single
                                           : t.standard_deduction_married;
        break;
      case FilingStatus::MarriedFilingSeparately: d = t.standard_deduction_married_separately; break;
      case FilingStatus::HeadOfHousehold: d = t.standard_deduction_head_of_household; break;
      default: d = t.standard_deduction_single; break;
    }
    // SC gives no deduction without allowances; otherwise it is a tenth of the yearly wages, up to
    // the table's amount. Wages of 40,000 give 4,000 unless the table's figure is lower.
    if (table_state == "SC") d = n <= 0 ? 0 : std::min(d, 0.10 * std::max(s_annual, 0.0));
  }
  const double a1 = std::max(s_annual - d, 0.0);
  bool below_minimum = false;
  // The CA rule for 2026 compares wages before the deduction, and wages exactly at the limit are
  // still exempt. The general rule compares income after the deduction and exempts only what lies
  // strictly below, so a threshold of 0 exempts nobody.
  if (table_state == "CA" && t.tax_year == 2026 && t.minimum_withholding_threshold > 0) {
    const double limit = (s == FilingStatus::HeadOfHousehold || (married && n > 1))
                             ? 37791
                             : t.minimum_withholding_threshold + t.standard_deduction_single;
    below_minimum = s_annual <= limit;
  } else {
    below_minimum = a1 < t.minimum_withholding_threshold;
  }

  if (t.tax_type != models::StateTaxType::Bracketed) {
    if (below_minimum) return 0;
    const double f = t.flat_rate.value_or(0);
    // With income 40,000, exemptions 2,000, rate 0.05 and credit 100 the yearly tax is 38,000 x
    // 0.05 - 100 = 1,800.
    double tax = std::max(std::max(a1 - r_exempt, 0.0) * f - credit, 0.0);
    if (table_state == "UT" && t.tax_year == 2026) {
      // Takes back the tax saved by the deduction as wages rise, by at most the whole saving d *
      // f. For a single filer at 20,000, y is 0.013 x 10,652 = 138.48: a saving of 300 loses
      // 138.48, a saving of 100 is lost entirely. When g is negative, only the part that rises
      // above zero is added.
      const double g = s_annual * f - d * f;
      const double u = married ? 18696 : 9348;
      const double y = 0.013 * std::max(s_annual - u, 0.0);
      tax = tax + std::max(g + std::min(d * f, y), 0.0) - std::max(g, 0.0);
    }
    return round_cents(tax / p);
  }

  auto rows = state_brackets(found->second, state_code, s, rate_table);
  // A bracketed table without usable rows withholds nothing; the flat fallback rate is not tried.
  if (rows.empty()) return 0;
  // The rows come in stored order, but the search below needs them ascending. The sort goes by
  // bracket_order, so that order must match rising thresholds.
  std::stable_sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
    return a->bracket_order < b->bracket_order;
  });
  if (below_minimum) return 0;
  const double a2 = std::max(a1 - r_exempt, 0.0);
  double tax = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool last = i + 1 == rows.size();
    // As in the federal search, income on a threshold stays in the lower bracket. Income at or
    // below the first threshold matches no row and is not taxed.
    if (rows[i]->threshold < a2 && (last || rows[i + 1]->threshold >= a2)) {
      tax = (a2 - rows[i]->threshold) * rows[i]->rate + rows[i]->base_tax;
      break;
    }
  }
  // The credit can cancel the tax but not turn it negative. Unlike the federal result, no extra
  // amount per paycheck is included.
  return round_cents(std::max(tax - credit, 0.0) / p);
}

}  // namespace velquorn::withholding_service
