/*
 * Turns one employee's hours and entered amounts into a paycheck with gross pay, withholdings,
 * employer taxes and net pay, and hands it back to the caller. calculate_paycheck refuses bad
 * input first, then gathers state tables, entity type and unemployment terms, and then runs the
 * figure_ steps on one shared PayrollItem. Those steps must keep their order, because each reads
 * fields that earlier ones have set: pays, gross, retirement, pre-tax amounts, taxes, totals.
 * PaycheckLookups carries what was read from the database from one paycheck to the next. The
 * finished figures are checked as a last step, so a paycheck with an amount that cannot be booked
 * comes back as an error.
 */
#include "services/payroll/paycheck_service.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/money.h"
#include "common/text.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/payroll/state_tax_service.h"

namespace velquorn::paycheck_service {

namespace {

using money::round_cents;
using models::FilingStatus;
using withholding_service::periods_per_year;

// Divides a yearly salary into an hourly rate: 52000 / 2080 = 25.
constexpr double kSalariedHours = 2080;
constexpr double kSocialSecurityRate = 0.062;
constexpr double kMedicareRate = 0.0145;
constexpr double kAdditionalMedicareRate = 0.009;
// Applied to the year's wages so far plus this paycheck, whatever the employee's filing status.
constexpr double kAdditionalMedicareThreshold = 200000;
constexpr double kFutaRate = 0.006;
constexpr double kFutaWageBase = 7000;
// This rate and the wage base below stand in when employer_suta_rates has no row for the state up
// to the tax year.
constexpr double kFallbackSutaRate = 0.027;
constexpr double kFallbackSutaWageBase = 7000;
constexpr double kSupplementalFlatRate = 0.22;

double social_security_wage_base(std::int32_t year) { return year < 2026 ? 176100 : 184500; }

// Absent, empty and white-space-only text all count as blank; the first test keeps the second from
// reading an absent value.
bool is_blank(const std::optional<std::string>& s) {
  return !s || unicode::trim_white_space(*s).empty();
}

// Georgia cut its 2026 rate and raised its allowances from 2026-05-11; a table stored with the
// later figures is read with the earlier ones for pay dates before that day.
void apply_georgia_2026(models::StateTaxTable& t, std::string_view pay_date) {
  // The exact comparison is meant for a stored figure read back unchanged. A Georgia table with
  // any other flat rate, or with none, is left as it stands.
  if (ascii::to_upper(t.state_code) != "GA" || t.tax_year != 2026 || !t.flat_rate ||
      *t.flat_rate != 0.0499)
    return;
  // Only the date part is compared, as text, which orders year-month-day dates correctly.
  // "2026-05-10 18:00" is cut to "2026-05-10" and gets the earlier figures, while "2026-05-11"
  // keeps the stored ones.
  const std::string_view day = pay_date.substr(0, std::min<std::size_t>(pay_date.size(), 10));
  if (!(day < std::string_view("2026-05-11"))) return;
  t.flat_rate = 0.0519;
  t.supplemental_rate = 0.0519;
  t.standard_deduction_single = 12000;
  t.standard_deduction_married = 24000;
  t.standard_deduction_married_separately = 12000;
  t.standard_deduction_head_of_household = 12000;
  t.allowance_value = 4000;
  t.additional_allowance_value = 4000;
}

// Has three outcomes: an error when a read fails, an empty optional when the state has no active
// table, and otherwise the table with its brackets. The caller can therefore remember that a state
// has no table.
Result<std::optional<withholding_service::StateTableSet>> load_state_set(db::Database& db,
                                                                         std::string_view code) {
  auto table = state_tax_service::load_active_state_tax_table(db, code);
  if (!table) return fail(table.error());
  if (!*table) return std::optional<withholding_service::StateTableSet>{};
  withholding_service::StateTableSet set{std::move(**table), {}};
  // The id is read from the set because the table has already been moved into it. A table without
  // an id has no key to find brackets by and keeps an empty list.
  if (set.table.id) {
    auto brackets = state_tax_service::load_state_tax_brackets(db, *set.table.id);
    if (!brackets) return fail(brackets.error());
    set.brackets = std::move(*brackets);
  }
  return std::optional(std::move(set));
}

// Takes the newest row not later than the year: with rows for 2023 and 2025, 2024 gets the 2023
// terms and 2026 gets the 2025 ones.
Result<std::pair<double, double>> load_suta(db::Database& db, const std::string& code,
                                            std::int32_t year) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT rate, wage_base FROM employer_suta_rates WHERE state_code = ?1 AND tax_year <= ?2 "
      "ORDER BY tax_year DESC LIMIT 1",
      [](const db::Statement& st) -> Result<std::pair<double, double>> {
        // An amount that cannot be read is passed on as an error; the fallback terms are for a
        // missing row, not for a bad one.
        auto rate = models::rows::amount(st, 0);
        if (!rate) return fail(rate.error());
        auto base = models::rows::amount(st, 1);
        if (!base) return fail(base.error());
        return std::pair{*rate, *base};
      },
      code, year);
  if (!row) return fail(row.error());
  if (!*row) return std::pair{kFallbackSutaRate, kFallbackSutaWageBase};
  return **row;
}

// The state certificate's status wins when it is one of the known words, matched exactly after
// trimming. Blank or unknown text falls back to the federal status, and two-income couples are
// withheld as single.
FilingStatus state_filing_status(const Employee& e) {
  if (is_blank(e.state_filing_status)) return e.filing_status;
  const std::string_view t = unicode::trim_white_space(*e.state_filing_status);
  if (t == "single" || t == "married_two_incomes") return FilingStatus::Single;
  if (t == "married" || t == "married_filing_jointly") return FilingStatus::MarriedFilingJointly;
  if (t == "married_filing_separately") return FilingStatus::MarriedFilingSeparately;
  if (t == "head_of_household") return FilingStatus::HeadOfHousehold;
  return e.filing_status;
}

// --- the calculation's steps ------------------------------------------------------------------

// Where the paycheck's wages are earned: the input's state, else the employee's work state, else
// the home state; "XX" when none is given.
struct WorkState {
  std::string code;
  // False both when no state is given and when the chosen text is blank; it keeps such a code from
  // being looked up as a state.
  bool known = false;
};

WorkState work_state_of(const Employee& e, const PayrollInput& in) {
  const std::optional<std::string>& chosen =
      in.work_state ? in.work_state : (e.work_state ? e.work_state : e.state);
  return {chosen ? *chosen : std::string("XX"), !is_blank(chosen)};
}

// The state tables of the work state and of every allocation's state, each read once per run and
// Georgia's read as of the pay date.
Status load_state_tables(db::Database& db, PaycheckLookups& lookups, const WorkState& where,
                         const PayrollInput& in, std::string_view pay_date,
                         withholding_service::StateWithholdingContext& ctx) {
  std::vector<std::string> codes;
  if (where.known) codes.push_back(where.code);
  // A state is listed once however many allocations name it, and allocations without a state of
  // their own add nothing here.
  for (const auto& a : in.wage_allocations)
    if (a.work_state && std::find(codes.begin(), codes.end(), *a.work_state) == codes.end())
      codes.push_back(*a.work_state);
  for (const std::string& code : codes) {
    // The cache also holds states found to have no table, so those are not queried again. A failed
    // read is not stored.
    auto cached = lookups.tables.find(code);
    if (cached == lookups.tables.end()) {
      auto loaded = load_state_set(db, code);
      if (!loaded) return fail(loaded.error());
      cached = lookups.tables.emplace(code, std::move(*loaded)).first;
    }
    // A state without a table gets no entry in the context.
    if (!cached->second) continue;
    // Work on a copy: the Georgia adjustment depends on this paycheck's pay date, and the cached
    // set must keep the stored figures for paychecks with other dates.
    withholding_service::StateTableSet set = *cached->second;
    apply_georgia_2026(set.table, pay_date);
    ctx.tables.emplace(code, std::move(set));
  }
  return {};
}

// The company's entity type; an unreadable settings row reads as none.
const std::string& entity_type_of(db::Database& db, PaycheckLookups& lookups) {
  // The result is remembered even when the settings could not be read, so the load is tried once
  // per lookups object. The returned reference points into lookups and is good only as long as
  // that object lives.
  if (!lookups.entity_type) {
    auto settings = company_settings_service::load_company_settings(db);
    lookups.entity_type = settings ? settings->entity_type : std::string();
  }
  return *lookups.entity_type;
}

// The state unemployment rate and wage base of the year, or of the latest year before it.
Result<std::pair<double, double>> suta_terms_of(db::Database& db, PaycheckLookups& lookups,
                                                const WorkState& where, std::int32_t tax_year) {
  // Upper-casing makes "ga" and "GA" share one cache entry and one query. An unknown work state is
  // looked up as "XX".
  const std::string suta_code = ascii::to_upper(where.known ? where.code : std::string("XX"));
  auto suta_key = std::pair{suta_code, tax_year};
  auto suta = lookups.suta.find(suta_key);
  if (suta == lookups.suta.end()) {
    auto loaded = load_suta(db, suta_code, tax_year);
    if (!loaded) return fail(loaded.error());
    // Fallback terms are cached like stored ones; the year is part of the key because the terms
    // can differ from year to year.
    suta = lookups.suta.emplace(suta_key, *loaded).first;
  }
  return suta->second;
}

// The pays by kind; gives the fringe cost paid to plans on prevailing-wage hours.
double figure_pays(const Employee& e, const PayrollInput& in, int periods, PayrollItem& p) {
  const bool hourly = e.pay_type == models::PayType::Hourly;
  // A salaried employee's pay rate is yearly, so overtime, vacation and sick hours need this
  // derived rate: 52000 a year gives 25 an hour.
  const double hourly_rate = hourly ? e.pay_rate : e.pay_rate / kSalariedHours;
  double regular = 0;
  double fringe_cost = 0;
  if (hourly) {
    // With allocations, regular pay comes from their hours and cash rates alone, and the input's
    // regular hours do not enter it. The plan part of each rate is summed apart because it is a
    // cost to the employer and not part of gross pay.
    if (!in.wage_allocations.empty()) {
      for (const auto& a : in.wage_allocations) {
        regular += a.hours * a.cash_rate();
        fringe_cost += a.hours * a.plan_rate();
      }
      fringe_cost = round_cents(fringe_cost);
    } else {
      regular = in.regular_hours * e.pay_rate;
    }
  } else {
    // On a regular run the salary is split evenly whatever hours are entered, 52000 / 26 = 2000.
    // An off-cycle paycheck pays just the hours given.
    regular = in.off_cycle ? in.regular_hours * hourly_rate : e.pay_rate / periods;
  }
  p.overtime_pay = round_cents(in.overtime_hours * hourly_rate * e.overtime_multiplier);
  p.double_time_pay = round_cents(in.double_time_hours * hourly_rate * e.double_time_multiplier);
  p.vacation_pay = round_cents(in.vacation_hours * hourly_rate);
  p.sick_pay = round_cents(in.sick_hours * hourly_rate);
  p.regular_pay = round_cents(regular);
  // Vacation and sick pay are carved out of the salary, not added to it: from 2000, with 8
  // vacation hours at 25, regular pay becomes 1800 and vacation 200. This needs both amounts set
  // above, and stops at zero when they exceed the salary.
  if (!hourly && !in.off_cycle)
    p.regular_pay = round_cents(std::max(p.regular_pay - p.vacation_pay - p.sick_pay, 0.0));
  p.bonus_pay = round_cents(in.bonus);
  p.commission_pay = round_cents(in.commission);
  p.tips = round_cents(in.tips);
  p.cash_tips = round_cents(in.cash_tips);
  return fringe_cost;
}

// An S corporation's shareholder health insurance, then the gross pay.
void figure_gross(const Employee& e, std::string_view entity_type, int periods, PayrollItem& p) {
  // The stored premium is monthly, so it is made yearly and spread over the pay periods: 600 * 12
  // / 26 = 276.92.
  if ((entity_type == "s_corp" || entity_type == "llc_s_corp") && e.is_shareholder_owner &&
      e.shareholder_health_insurance > 0)
    p.shareholder_health = round_cents(e.shareholder_health_insurance * 12 / periods);
  // Cash tips and shareholder insurance are counted here so that they can be taxed, though neither
  // is paid out by the check; figure_totals takes them off the net pay again.
  p.gross_pay = round_cents(p.overtime_pay + p.regular_pay + p.double_time_pay + p.vacation_pay +
                            p.sick_pay + p.bonus_pay + p.commission_pay + p.tips + p.cash_tips +
                            p.shareholder_health);
}

// The employee's retirement contribution and the employer's match.
void figure_retirement(const Employee& e, PayrollItem& p) {
  // Shareholder insurance is not pay a contribution can be drawn from, so both the percentage and
  // the match limit leave it out.
  const double plan_wages = p.gross_pay - p.shareholder_health;
  if (e.retirement_plan_type == "none") return;
  if (e.retirement_contribution_type == "fixed")
    p.retirement_employee = e.retirement_contribution_value;
  else if (e.retirement_contribution_type == "percent")
    p.retirement_employee = plan_wages * e.retirement_contribution_value / 100;
  p.retirement_employee = round_cents(p.retirement_employee);
  if (e.employer_match_percent > 0) {
    // The match is a share of the employee's contribution, capped by a share of wages. With wages
    // of 2000, a contribution of 120, a 50 percent match and a limit of 2 percent, it is min(60,
    // 40) = 40. A limit of zero means no cap.
    double match = e.employer_match_percent / 100 * p.retirement_employee;
    if (e.employer_match_limit > 0)
      match = std::min(match, plan_wages * e.employer_match_limit / 100);
    p.retirement_employer = round_cents(match);
  }
}

// The insurance premiums, what is taken out before income tax and the wages left to tax.
struct PretaxFigures {
  // The full premiums whether or not they are pre-tax, since the payroll taxes and the totals each
  // apply that choice again.
  double premiums = 0;
  double pretax = 0;
  double taxable = 0;
};

PretaxFigures figure_pretax(const Employee& e, const PayrollItem& p) {
  PretaxFigures f;
  f.premiums = e.health_insurance_premium + e.dental_insurance_premium + e.vision_insurance_premium;
  // The retirement contribution must already be set on the paycheck. Premiums of 150, a
  // contribution of 120 and an HSA amount of 50 give 320, so a gross of 2000 leaves 1680 taxable;
  // after-tax premiums would leave 1830.
  f.pretax = (e.health_insurance_pretax ? f.premiums : 0) + p.retirement_employee + e.hsa_contribution;
  f.taxable = std::max(p.gross_pay - f.pretax, 0.0);
  return f;
}

// Federal income tax: bonus and commission at the flat supplemental rate when the input asks,
// and the employee's additional withholding.
void figure_federal_tax(const Employee& e, const PayrollInput& in, std::int32_t tax_year,
                        double taxable, PayrollItem& p) {
  const auto w4 = withholding_service::federal_certificate_of(e);
  const double supplemental = p.bonus_pay + p.commission_pay;
  double federal = 0;
  // Without the flag, or with no bonus or commission, everything goes through the regular
  // calculation as one amount.
  if (in.supplemental_flat && money::is_positive(supplemental)) {
    // Pre-tax deductions use up regular wages first. With 2700 taxable and a 1000 bonus, 1700 is
    // regular and 1000 flat, 220 of tax; with 800 taxable, nothing is regular and the flat part is
    // just 800.
    const double regular_part = std::max(taxable - supplemental, 0.0);
    const double flat_part = taxable - regular_part;
    federal = round_cents(
        withholding_service::calculate_federal_withholding(regular_part, w4, tax_year) +
        kSupplementalFlatRate * flat_part);
  } else {
    federal = withholding_service::calculate_federal_withholding(taxable, w4, tax_year);
  }
  // Extra withholding is added even when the calculated tax is zero; a negative entry is ignored.
  p.federal_tax =
      round_cents(federal + (e.additional_withholding > 0 ? e.additional_withholding : 0));
}

// State income tax of the work state, or of each allocation's state with the rest in the work
// state; an exempt employee owes none in the work state.
void figure_state_tax(const Employee& e, const PayrollInput& in, const std::string& work_state,
                      double taxable, withholding_service::StateWithholdingContext& ctx,
                      PayrollItem& p) {
  // The context keeps a pointer to the employee, so the employee must outlive its use. These three
  // fields have to be set before calculate_state_withholding is called below.
  ctx.employee = &e;
  ctx.status = state_filing_status(e);
  ctx.home_state = e.state ? *e.state : work_state;

  // One allocation naming a state is enough to switch the whole paycheck to the split by state.
  const bool by_allocation = std::any_of(in.wage_allocations.begin(), in.wage_allocations.end(),
                                         [](const auto& a) { return a.work_state.has_value(); });
  // Stays empty for an exempt employee, which skips the certificate's reduction and extra
  // withholding at the end.
  std::optional<double> amount;
  if (!by_allocation) {
    if (e.state_withholding_exempt) p.state_tax = 0;
    else amount = withholding_service::calculate_state_withholding(ctx, work_state, taxable);
  } else {
    // Wages are gathered per state before any tax is figured, so that two allocations in one state
    // are taxed together on their sum.
    std::vector<std::pair<std::string, double>> by_state;
    auto add = [&](const std::string& code, double wages) {
      auto it = std::find_if(by_state.begin(), by_state.end(),
                             [&](const auto& s) { return s.first == code; });
      if (it == by_state.end()) by_state.emplace_back(code, wages);
      else it->second += wages;
    };
    double allocated = 0;
    for (const auto& a : in.wage_allocations) {
      const double wages = a.hours * a.cash_rate();
      add(a.work_state ? *a.work_state : work_state, wages);
      allocated += wages;
    }
    // Wages no allocation covers, such as overtime or a bonus, belong to the work state: with 1500
    // taxable and 1000 allocated, 500 is added there.
    if (taxable > allocated) add(work_state, taxable - allocated);
    double sum = 0;
    for (const auto& [code, wages] : by_state) {
      if (wages <= 0) continue;
      // The exemption covers the work state alone; wages allocated to other states are still
      // taxed.
      if (e.state_withholding_exempt && code == work_state) continue;
      sum += withholding_service::calculate_state_withholding(ctx, code, wages);
    }
    if (e.state_withholding_exempt) p.state_tax = sum;
    else amount = sum;
  }
  if (amount) {
    double a = *amount;
    // Connecticut's reduction comes off first and the result is held at zero before the extra is
    // added, so it cannot eat into the extra: a tax of 20, a reduction of 30 and an extra of 10
    // withhold 10.
    if (ascii::to_upper(work_state) == "CT" && e.state_reduced_withholding > 0)
      a -= e.state_reduced_withholding;
    p.state_tax = round_cents(std::max(a, 0.0) +
                              (e.state_extra_withholding > 0 ? e.state_extra_withholding : 0));
  }
}

// Social Security, Medicare and the unemployment taxes, from the year's FICA wages so far.
void figure_payroll_taxes(const Employee& e, const PayrollInput& in, std::int32_t tax_year,
                          double premiums, std::pair<double, double> suta, PayrollItem& p) {
  const auto [suta_rate, suta_base] = suta;
  const double s = in.ytd_fica_wages;
  // Unlike the income-tax wages, these are not lowered by the retirement contribution. HSA
  // contributions, shareholder insurance and pre-tax premiums do come off.
  const double v = std::max(p.gross_pay - e.hsa_contribution - p.shareholder_health -
                                (e.health_insurance_pretax ? premiums : 0),
                            0.0);
  const double base = social_security_wage_base(tax_year);
  // Only the part of this paycheck below the yearly base is taxed. In 2026, with 184000 earned
  // before and 2000 now, 500 is left and the tax is 31.
  const double ss_wages = s < base ? std::max(std::min(v, base - s), 0.0) : 0.0;
  double additional = 0;
  // The additional rate applies only above the threshold: 199000 before and 2000 now leave 1000
  // over, a tax of 9. Once the threshold is reached, the whole paycheck is charged.
  if (s + v > kAdditionalMedicareThreshold)
    additional = s < kAdditionalMedicareThreshold
                     ? kAdditionalMedicareRate * (s + v - kAdditionalMedicareThreshold)
                     : kAdditionalMedicareRate * v;
  if (!e.fica_exempt) {
    p.social_security = round_cents(ss_wages * kSocialSecurityRate);
    p.employer_social_security = p.social_security;
    p.medicare = round_cents(v * kMedicareRate + additional);
    // The employer matches the basic Medicare rate but not the additional tax, which falls on the
    // employee alone.
    p.employer_medicare = round_cents(v * kMedicareRate);
    p.ss_taxable_wages = ss_wages;
    p.medicare_taxable_wages = v;
  }
  // Both unemployment taxes stop at their wage base, measured by the same year-to-date wages: 6500
  // before and 2000 now leave 500 under the federal base, a tax of 3. Each has its own exemption,
  // independent of the FICA one.
  if (s < kFutaWageBase && !e.futa_exempt)
    p.employer_futa = round_cents(std::min(v, kFutaWageBase - s) * kFutaRate);
  if (s < suta_base && !e.suta_exempt)
    p.employer_suta = round_cents(suta_rate * std::min(v, suta_base - s));
}

// The deductions and the net pay.
void figure_totals(const Employee& e, const PayrollInput& in, const PretaxFigures& pre,
                   PayrollItem& p) {
  p.reimbursements = round_cents(in.reimbursements);
  // The pre-tax sum already holds the premiums when they are pre-tax; the last term adds them
  // otherwise, so they are deducted exactly once either way.
  p.total_deductions = round_cents(p.federal_tax + p.state_tax + p.social_security + p.medicare +
                                   pre.pretax + (e.health_insurance_pretax ? 0 : pre.premiums));
  // Cash tips are already in the employee's hands and the shareholder insurance is not paid in
  // cash, so both leave the net: 2100 gross with 100 cash tips, 500 deducted and 40 reimbursed
  // pays 1540. The net never goes below zero.
  p.net_pay = round_cents(std::max(round_cents(p.gross_pay - p.total_deductions + p.reimbursements) -
                                       p.cash_tips - p.shareholder_health,
                                   0.0));
}

// What the paycheck records beside its figures: who, where, the hours and the employee's plans.
void fill_record(const Employee& e, const PayrollInput& in, const std::string& work_state,
                 double fringe_cost, PayrollItem& p) {
  // An employee without an id is recorded under 0.
  p.employee_id = e.id.value_or(0);
  p.employee_name = e.first_name + " " + e.last_name;
  p.work_state = work_state;
  p.regular_hours = in.regular_hours;
  p.overtime_hours = in.overtime_hours;
  p.double_time_hours = in.double_time_hours;
  p.vacation_hours = in.vacation_hours;
  p.sick_hours = in.sick_hours;
  p.health_insurance = e.health_insurance_premium;
  p.dental_insurance = e.dental_insurance_premium;
  p.vision_insurance = e.vision_insurance_premium;
  p.hsa_contribution = e.hsa_contribution;
  p.advance_amount = in.advance_amount;
  p.advance_repayment = in.advance_repayment;
  p.employer_fringe_cost = fringe_cost;
  p.supplemental_flat = in.supplemental_flat;
}


}  // namespace

// Text too short to hold a year gives "0000", which tax_year_of then reads as year 0.
std::string year_text_of(std::string_view pay_date) {
  return pay_date.size() < 4 ? std::string("0000") : std::string(pay_date.substr(0, 4));
}

// The whole text must be a number: "2026" and "+2026" give 2026, while empty text or "2026x" falls
// back to the current year. The plus sign is removed by hand because from_chars does not accept
// one.
std::int32_t tax_year_of(std::string_view year_text) {
  std::string_view t = year_text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int32_t year = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), year);
  if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return year;
  return static_cast<std::int32_t>(int(clock::today().year()));
}

// Stops at the first refused value and returns its error, testing hours, then amounts, then each
// allocation.
Status check_payroll_input(const PayrollInput& in) {
  if (auto r = money::check_all({{in.regular_hours, "Regular hours"},
                                 {in.overtime_hours, "Overtime hours"},
                                 {in.double_time_hours, "Double-time hours"},
                                 {in.vacation_hours, "Vacation hours"},
                                 {in.sick_hours, "Sick hours"}},
                                money::check_hours);
      !r)
    return r;
  if (auto r = money::check_all({{in.bonus, "Bonus"},
                                 {in.commission, "Commission"},
                                 {in.tips, "Tips"},
                                 {in.cash_tips, "Cash tips"},
                                 {in.reimbursements, "Reimbursements"},
                                 {in.advance_amount, "Advance"},
                                 {in.advance_repayment, "Advance repayment"}});
      !r)
    return r;
  // Counts from 1 so that a message names the allocation as a person would count it.
  int n = 0;
  for (const auto& a : in.wage_allocations) {
    ++n;
    if (auto r = money::check_hours(a.hours, fmt::format("Allocation {} hours", n)); !r) return r;
    if (auto r = money::check_all(
            {{a.base_rate, fmt::format("Allocation {} base rate", n)},
             {a.health_welfare_rate, fmt::format("Allocation {} health and welfare rate", n)},
             {a.pension_rate, fmt::format("Allocation {} pension rate", n)},
             {a.training_rate, fmt::format("Allocation {} training rate", n)},
             {a.other_fringe_rate, fmt::format("Allocation {} other fringe rate", n)}},
            money::check_pay_rate);
        !r)
      return r;
  }
  return {};
}

// Looks at the results, not the input, since values that pass one by one can still combine into a
// figure that cannot be booked. The first such figure decides the error.
Status check_paycheck_figures(const PayrollItem& p) {
  const std::pair<double, std::string_view> amounts[] = {
      {p.regular_pay, "regular pay"},
      {p.overtime_pay, "overtime pay"},
      {p.double_time_pay, "double-time pay"},
      {p.vacation_pay, "vacation pay"},
      {p.sick_pay, "sick pay"},
      {p.bonus_pay, "bonus"},
      {p.commission_pay, "commission"},
      {p.tips, "tips"},
      {p.cash_tips, "cash tips"},
      {p.shareholder_health, "shareholder health insurance"},
      {p.gross_pay, "gross pay"},
      {p.federal_tax, "federal tax"},
      {p.state_tax, "state tax"},
      {p.social_security, "Social Security"},
      {p.medicare, "Medicare"},
      {p.retirement_employee, "retirement contribution"},
      {p.retirement_employer, "employer retirement match"},
      {p.health_insurance, "health insurance"},
      {p.dental_insurance, "dental insurance"},
      {p.vision_insurance, "vision insurance"},
      {p.hsa_contribution, "HSA contribution"},
      {p.other_deductions, "other deductions"},
      {p.garnishment_amount, "garnishments"},
      {p.total_deductions, "total deductions"},
      {p.reimbursements, "reimbursements"},
      {p.advance_amount, "advance"},
      {p.advance_repayment, "advance repayment"},
      {p.net_pay, "net pay"},
      {p.employer_social_security, "employer Social Security"},
      {p.employer_medicare, "employer Medicare"},
      {p.employer_futa, "FUTA"},
      {p.employer_suta, "SUTA"},
      {p.employer_fringe_cost, "employer fringe cost"},
      {p.ss_taxable_wages, "Social Security wages"},
      {p.medicare_taxable_wages, "Medicare wages"}};
  // The label is written only for a figure refused: this runs for every paycheck of a run.
  for (const auto& [value, label] : amounts) {
    if (money::is_bookable(value)) continue;
    const std::string_view whose = p.employee_name && !p.employee_name->empty()
                                       ? std::string_view(*p.employee_name)
                                       : std::string_view("The employee");
    return money::check_amount(value, fmt::format("{}'s {}", whose, label));
  }
  return {};
}

// For a single paycheck: the lookups start empty and are dropped afterwards. A run should call the
// other overload with one shared object to save repeated reads.
Result<PayrollItem> calculate_paycheck(db::Database& db, const Employee& employee,
                                       const PayrollInput& input, std::int32_t tax_year,
                                       std::string_view pay_date) {
  PaycheckLookups lookups;
  return calculate_paycheck(db, employee, input, tax_year, pay_date, lookups);
}

// Settings and rates already held in lookups are not read again, so a change made to them in the
// meantime is not seen by later paychecks using the same object.
Result<PayrollItem> calculate_paycheck(db::Database& db, const Employee& e,
                                       const PayrollInput& in, std::int32_t tax_year,
                                       std::string_view pay_date, PaycheckLookups& lookups) {
  if (auto r = check_payroll_input(in); !r) return fail(r.error());
  const WorkState where = work_state_of(e, in);
  withholding_service::StateWithholdingContext ctx;
  if (auto r = load_state_tables(db, lookups, where, in, pay_date, ctx); !r) return fail(r.error());
  // This reference into lookups stays good through the next call, which touches only the
  // unemployment cache.
  const std::string& entity_type = entity_type_of(db, lookups);
  auto suta = suta_terms_of(db, lookups, where, tax_year);
  if (!suta) return fail(suta.error());

  const int periods = periods_per_year(e.pay_frequency);
  PayrollItem p;
  const double fringe_cost = figure_pays(e, in, periods, p);
  figure_gross(e, entity_type, periods, p);
  figure_retirement(e, p);
  // Must follow the retirement step, whose contribution is part of the pre-tax sum, and come
  // before the taxes, which need the taxable wages and premiums.
  const PretaxFigures pre = figure_pretax(e, p);
  figure_federal_tax(e, in, tax_year, pre.taxable, p);
  figure_state_tax(e, in, where.code, pre.taxable, ctx, p);
  figure_payroll_taxes(e, in, tax_year, pre.premiums, *suta, p);
  figure_totals(e, in, pre, p);
  fill_record(e, in, where.code, fringe_cost, p);
  if (auto r = check_paycheck_figures(p); !r) return fail(r.error());
  return p;
}

}  // namespace velquorn::paycheck_service
