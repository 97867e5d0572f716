#include "services/payroll/paycheck_service.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <unordered_map>

#include <fmt/format.h>
#include <sqlite3.h>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/payroll/local_tax_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/state_tax_service.h"

namespace velquorn::paycheck_service {

namespace {

using money::round_cents;
using models::FilingStatus;
using models::PayFrequency;
using withholding_service::periods_per_year;

constexpr double kSalariedHours = 2080;
constexpr double kSocialSecurityRate = 0.062;
constexpr double kMedicareRate = 0.0145;
constexpr double kAdditionalMedicareRate = 0.009;
constexpr double kAdditionalMedicareThreshold = 200000;
constexpr double kFutaRate = 0.006;
constexpr double kFutaWageBase = 7000;
constexpr double kFallbackSutaRate = 0.027;
constexpr double kFallbackSutaWageBase = 7000;
constexpr double kSupplementalFlatRate = 0.22;

double social_security_wage_base(std::int32_t year) { return year < 2026 ? 176100 : 184500; }

double truncate_cents(double x) { return std::floor(x * 100.0) / 100.0; }

bool is_blank(const std::optional<std::string>& s) {
  return !s || unicode::trim_white_space(*s).empty();
}

// Georgia cut its 2026 rate and raised its allowances from 2026-05-11; a table stored with the
// later figures is read with the earlier ones for pay dates before that day.
void apply_georgia_2026(models::StateTaxTable& t, std::string_view pay_date) {
  if (ascii::to_upper(t.state_code) != "GA" || t.tax_year != 2026 || !t.flat_rate ||
      *t.flat_rate != 0.0499)
    return;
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

Result<std::optional<withholding_service::StateTableSet>> load_state_set(db::Database& db,
                                                                         std::string_view code) {
  auto table = state_tax_service::load_active_state_tax_table(db, code);
  if (!table) return fail(table.error());
  if (!*table) return std::optional<withholding_service::StateTableSet>{};
  withholding_service::StateTableSet set{std::move(**table), {}};
  if (set.table.id) {
    auto brackets = state_tax_service::load_state_tax_brackets(db, *set.table.id);
    if (!brackets) return fail(brackets.error());
    set.brackets = std::move(*brackets);
  }
  return std::optional(std::move(set));
}

Result<std::pair<double, double>> load_suta(db::Database& db, const std::string& code,
                                            std::int32_t year) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT rate, wage_base FROM employer_suta_rates WHERE state_code = ?1 AND tax_year <= ?2 "
      "ORDER BY tax_year DESC LIMIT 1",
      [](const db::Statement& st) -> Result<std::pair<double, double>> {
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

FilingStatus state_filing_status(const Employee& e) {
  if (is_blank(e.state_filing_status)) return e.filing_status;
  const std::string_view t = unicode::trim_white_space(*e.state_filing_status);
  if (t == "single" || t == "married_two_incomes") return FilingStatus::Single;
  if (t == "married" || t == "married_filing_jointly") return FilingStatus::MarriedFilingJointly;
  if (t == "married_filing_separately") return FilingStatus::MarriedFilingSeparately;
  if (t == "head_of_household") return FilingStatus::HeadOfHousehold;
  return e.filing_status;
}

// A processed paycheck's wages for the year-to-date sums (gross less the pre-tax premiums and
// HSA), and the year's processed runs; the one employee's sums and every employee's read them
// alike.
#define VQ_YTD_GROSS                                                                      \
  "pi.gross_pay - CASE WHEN e.health_insurance_pretax = 1 THEN pi.health_insurance + "  \
  "pi.dental_insurance + pi.vision_insurance ELSE 0 END - pi.hsa_contribution"
#define VQ_YTD_PROCESSED "pr.status = 'processed' AND strftime('%Y', pr.pay_date) = "

constexpr std::string_view kYtdGrossProcessed =
    "SELECT COALESCE(SUM(" VQ_YTD_GROSS "), 0) FROM payroll_items pi JOIN pay_runs pr ON pr.id = "
    "pi.pay_run_id JOIN employees e ON e.id = pi.employee_id WHERE pi.employee_id = ?1 AND "
    VQ_YTD_PROCESSED "?2";
constexpr std::string_view kYtdGrossPrior =
    "SELECT COALESCE(SUM(gross_wages), 0) FROM prior_payroll WHERE employee_id = ?1 AND "
    "tax_year = ?2";
constexpr std::string_view kYtdMedicareProcessed =
    "SELECT COALESCE(SUM(pi.medicare_taxable_wages), 0) FROM payroll_items pi JOIN pay_runs pr "
    "ON pr.id = pi.pay_run_id WHERE pi.employee_id = ?1 AND " VQ_YTD_PROCESSED "?2";
constexpr std::string_view kYtdMedicarePrior =
    "SELECT COALESCE(SUM(medicare_taxable_wages), 0) FROM prior_payroll WHERE employee_id = ?1 "
    "AND tax_year = ?2";
// Every employee's rows of the same sums, each with its id; they are put in order here rather
// than by a sort in SQL. The gross figure is worked out both ways, with and without the
// premiums, and the employee's pre-tax flag (read once per employee, not joined to every
// paycheck: the employee's row is wide) picks one.
constexpr std::string_view kYtdProcessedRows =
    "SELECT pi.employee_id, pi.id, pi.gross_pay - (pi.health_insurance + pi.dental_insurance + "
    "pi.vision_insurance) - pi.hsa_contribution, pi.gross_pay - 0 - pi.hsa_contribution, "
    "pi.medicare_taxable_wages FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
    "WHERE " VQ_YTD_PROCESSED "?1";
constexpr std::string_view kYtdPretaxFlags =
    "SELECT id, health_insurance_pretax = 1 FROM employees";
constexpr std::string_view kYtdPriorRows =
    "SELECT employee_id, id, gross_wages, medicare_taxable_wages FROM prior_payroll WHERE "
    "tax_year = ?1";

#undef VQ_YTD_GROSS
#undef VQ_YTD_PROCESSED

}  // namespace

std::string year_text_of(std::string_view pay_date) {
  return pay_date.size() < 4 ? std::string("0000") : std::string(pay_date.substr(0, 4));
}

std::int32_t tax_year_of(std::string_view year_text) {
  std::string_view t = year_text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int32_t year = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), year);
  if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return year;
  return static_cast<std::int32_t>(int(clock::today().year()));
}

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

Result<PayrollItem> calculate_paycheck(db::Database& db, const Employee& employee,
                                       const PayrollInput& input, std::int32_t tax_year,
                                       std::string_view pay_date) {
  PaycheckLookups lookups;
  return calculate_paycheck(db, employee, input, tax_year, pay_date, lookups);
}

Result<PayrollItem> calculate_paycheck(db::Database& db, const Employee& e,
                                       const PayrollInput& in, std::int32_t tax_year,
                                       std::string_view pay_date, PaycheckLookups& lookups) {
  if (auto r = check_payroll_input(in); !r) return fail(r.error());
  // 1. The paycheck's state.
  const std::optional<std::string>& chosen =
      in.work_state ? in.work_state : (e.work_state ? e.work_state : e.state);
  const std::string work_state = chosen ? *chosen : std::string("XX");
  const bool state_known = !is_blank(chosen);

  // 2. State tables, once per code.
  withholding_service::StateWithholdingContext ctx;
  std::vector<std::string> codes;
  if (state_known) codes.push_back(work_state);
  for (const auto& a : in.wage_allocations)
    if (a.work_state && std::find(codes.begin(), codes.end(), *a.work_state) == codes.end())
      codes.push_back(*a.work_state);
  for (const std::string& code : codes) {
    auto cached = lookups.tables.find(code);
    if (cached == lookups.tables.end()) {
      auto loaded = load_state_set(db, code);
      if (!loaded) return fail(loaded.error());
      cached = lookups.tables.emplace(code, std::move(*loaded)).first;
    }
    if (!cached->second) continue;
    withholding_service::StateTableSet set = *cached->second;
    apply_georgia_2026(set.table, pay_date);
    ctx.tables.emplace(code, std::move(set));
  }

  // 3. Entity type; an unreadable settings row reads as none.
  if (!lookups.entity_type) {
    auto settings = company_settings_service::load_company_settings(db);
    lookups.entity_type = settings ? settings->entity_type : std::string();
  }
  const std::string& entity_type = *lookups.entity_type;

  // 4. State unemployment rate of the year or the latest before it.
  const std::string suta_code = ascii::to_upper(state_known ? work_state : std::string("XX"));
  auto suta_key = std::pair{suta_code, tax_year};
  auto suta = lookups.suta.find(suta_key);
  if (suta == lookups.suta.end()) {
    auto loaded = load_suta(db, suta_code, tax_year);
    if (!loaded) return fail(loaded.error());
    suta = lookups.suta.emplace(suta_key, *loaded).first;
  }
  const auto [suta_rate, suta_base] = suta->second;

  // 5. Pays by kind.
  const int periods = periods_per_year(e.pay_frequency);
  const bool hourly = e.pay_type == models::PayType::Hourly;
  const double hourly_rate = hourly ? e.pay_rate : e.pay_rate / kSalariedHours;
  double regular = 0;
  double fringe_cost = 0;
  if (hourly) {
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
    regular = in.off_cycle ? in.regular_hours * hourly_rate : e.pay_rate / periods;
  }
  PayrollItem p;
  p.overtime_pay = round_cents(in.overtime_hours * hourly_rate * e.overtime_multiplier);
  p.double_time_pay = round_cents(in.double_time_hours * hourly_rate * e.double_time_multiplier);
  p.vacation_pay = round_cents(in.vacation_hours * hourly_rate);
  p.sick_pay = round_cents(in.sick_hours * hourly_rate);
  p.regular_pay = round_cents(regular);
  if (!hourly && !in.off_cycle)
    p.regular_pay = round_cents(std::max(p.regular_pay - p.vacation_pay - p.sick_pay, 0.0));
  p.bonus_pay = round_cents(in.bonus);
  p.commission_pay = round_cents(in.commission);
  p.tips = round_cents(in.tips);
  p.cash_tips = round_cents(in.cash_tips);

  // 6. Shareholder health and gross.
  if ((entity_type == "s_corp" || entity_type == "llc_s_corp") && e.is_shareholder_owner &&
      e.shareholder_health_insurance > 0)
    p.shareholder_health = round_cents(e.shareholder_health_insurance * 12 / periods);
  p.gross_pay = round_cents(p.overtime_pay + p.regular_pay + p.double_time_pay + p.vacation_pay +
                            p.sick_pay + p.bonus_pay + p.commission_pay + p.tips + p.cash_tips +
                            p.shareholder_health);

  // 7. Retirement.
  const double plan_wages = p.gross_pay - p.shareholder_health;
  if (e.retirement_plan_type != "none") {
    if (e.retirement_contribution_type == "fixed")
      p.retirement_employee = e.retirement_contribution_value;
    else if (e.retirement_contribution_type == "percent")
      p.retirement_employee = plan_wages * e.retirement_contribution_value / 100;
    p.retirement_employee = round_cents(p.retirement_employee);
    if (e.employer_match_percent > 0) {
      double match = e.employer_match_percent / 100 * p.retirement_employee;
      if (e.employer_match_limit > 0)
        match = std::min(match, plan_wages * e.employer_match_limit / 100);
      p.retirement_employer = round_cents(match);
    }
  }

  // 8. Pre-tax deductions.
  const double premiums =
      e.health_insurance_premium + e.dental_insurance_premium + e.vision_insurance_premium;
  const double pretax =
      (e.health_insurance_pretax ? premiums : 0) + p.retirement_employee + e.hsa_contribution;
  const double taxable = std::max(p.gross_pay - pretax, 0.0);

  // 9. Federal income tax.
  const auto w4 = withholding_service::federal_certificate_of(e);
  const double supplemental = p.bonus_pay + p.commission_pay;
  double federal = 0;
  if (in.supplemental_flat && money::is_positive(supplemental)) {
    const double regular_part = std::max(taxable - supplemental, 0.0);
    const double flat_part = taxable - regular_part;
    federal = round_cents(
        withholding_service::calculate_federal_withholding(regular_part, w4, tax_year) +
        kSupplementalFlatRate * flat_part);
  } else {
    federal = withholding_service::calculate_federal_withholding(taxable, w4, tax_year);
  }
  p.federal_tax =
      round_cents(federal + (e.additional_withholding > 0 ? e.additional_withholding : 0));

  // 10. State filing status and residence.
  ctx.employee = &e;
  ctx.status = state_filing_status(e);
  ctx.home_state = e.state ? *e.state : work_state;

  // 11. State income tax.
  const bool by_allocation = std::any_of(in.wage_allocations.begin(), in.wage_allocations.end(),
                                         [](const auto& a) { return a.work_state.has_value(); });
  std::optional<double> amount;
  if (!by_allocation) {
    if (e.state_withholding_exempt) p.state_tax = 0;
    else amount = withholding_service::calculate_state_withholding(ctx, work_state, taxable);
  } else {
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
    if (taxable > allocated) add(work_state, taxable - allocated);
    double sum = 0;
    for (const auto& [code, wages] : by_state) {
      if (wages <= 0) continue;
      if (e.state_withholding_exempt && code == work_state) continue;
      sum += withholding_service::calculate_state_withholding(ctx, code, wages);
    }
    if (e.state_withholding_exempt) p.state_tax = sum;
    else amount = sum;
  }
  if (amount) {
    double a = *amount;
    if (ascii::to_upper(work_state) == "CT" && e.state_reduced_withholding > 0)
      a -= e.state_reduced_withholding;
    p.state_tax = round_cents(std::max(a, 0.0) +
                              (e.state_extra_withholding > 0 ? e.state_extra_withholding : 0));
  }

  // 12. Social Security, Medicare and unemployment.
  const double s = in.ytd_fica_wages;
  const double v = std::max(p.gross_pay - e.hsa_contribution - p.shareholder_health -
                                (e.health_insurance_pretax ? premiums : 0),
                            0.0);
  const double base = social_security_wage_base(tax_year);
  const double ss_wages = s < base ? std::max(std::min(v, base - s), 0.0) : 0.0;
  double additional = 0;
  if (s + v > kAdditionalMedicareThreshold)
    additional = s < kAdditionalMedicareThreshold
                     ? kAdditionalMedicareRate * (s + v - kAdditionalMedicareThreshold)
                     : kAdditionalMedicareRate * v;
  if (!e.fica_exempt) {
    p.social_security = round_cents(ss_wages * kSocialSecurityRate);
    p.employer_social_security = p.social_security;
    p.medicare = round_cents(v * kMedicareRate + additional);
    p.employer_medicare = round_cents(v * kMedicareRate);
    p.ss_taxable_wages = ss_wages;
    p.medicare_taxable_wages = v;
  }
  if (s < kFutaWageBase && !e.futa_exempt)
    p.employer_futa = round_cents(std::min(v, kFutaWageBase - s) * kFutaRate);
  if (s < suta_base && !e.suta_exempt)
    p.employer_suta = round_cents(suta_rate * std::min(v, suta_base - s));

  // 13. Totals.
  p.reimbursements = round_cents(in.reimbursements);
  p.total_deductions = round_cents(p.federal_tax + p.state_tax + p.social_security + p.medicare +
                                   pretax + (e.health_insurance_pretax ? 0 : premiums));
  p.net_pay = round_cents(std::max(round_cents(p.gross_pay - p.total_deductions + p.reimbursements) -
                                       p.cash_tips - p.shareholder_health,
                                   0.0));

  // 14. The record.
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
  if (auto r = check_paycheck_figures(p); !r) return fail(r.error());
  return p;
}

namespace {

constexpr std::string_view kLocalTaxTermsColumns =
    "SELECT d.id, d.tax_type, d.default_rate, d.wage_base_limit, et.rate_override, "
    "d.is_employer_paid, et.employee_id FROM employee_local_taxes et JOIN local_tax_definitions d "
    "ON d.id = et.local_tax_id WHERE et.is_active = 1 AND ";

Result<LocalTaxTerms> map_local_tax_terms(const db::Statement& st) {
  using namespace models::rows;
  LocalTaxTerms t;
  VQ_READ(t.local_tax_id, int64(st, 0));
  VQ_READ(t.tax_type, text(st, 1));
  VQ_READ(t.default_rate, amount(st, 2));
  VQ_READ(t.wage_base_limit, opt_amount(st, 3));
  VQ_READ(t.rate_override, opt_amount(st, 4));
  VQ_READ(t.is_employer_paid, flag64_exact(st, 5));
  return t;
}

Result<const std::vector<models::LocalTaxBracket>*> brackets_of(db::Database& db,
                                                               PaycheckLookups& lookups,
                                                               std::int64_t tax_id) {
  auto cached = lookups.local_tax_brackets.find(tax_id);
  if (cached == lookups.local_tax_brackets.end()) {
    auto loaded = local_tax_service::load_local_tax_brackets(db, tax_id);
    if (!loaded) return fail(loaded.error());
    cached = lookups.local_tax_brackets.emplace(tax_id, std::move(*loaded)).first;
  }
  return &cached->second;
}

}  // namespace

Result<std::vector<LocalTaxTerms>> load_local_tax_terms(db::Database& db,
                                                         std::int64_t employee_id) {
  static const std::string sql = std::string(kLocalTaxTermsColumns) +
                                 "et.employee_id = ?1 ORDER BY d.display_order, d.name";
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all(employee_id);
  return db::read_all(*st, map_local_tax_terms);
}

Result<std::map<std::int64_t, std::vector<LocalTaxTerms>>> load_local_tax_terms_of(
    db::Database& db, std::span<const std::int64_t> employee_ids) {
  static const std::string sql =
      std::string(kLocalTaxTermsColumns) +
      "et.employee_id IN (SELECT value FROM json_each(?1)) ORDER BY et.employee_id, "
      "d.display_order, d.name";
  std::map<std::int64_t, std::vector<LocalTaxTerms>> out;
  if (employee_ids.empty()) return out;
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all(db::id_list(employee_ids));
  auto walked = db::each_row(*st, [&](db::Statement& row) -> Status {
    auto employee_id = models::rows::int64(row, 6);
    if (!employee_id) return fail(employee_id.error());
    auto terms = map_local_tax_terms(row);
    if (!terms) return fail(terms.error());
    out[*employee_id].push_back(std::move(*terms));
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

Result<LocalTaxFigures> figure_local_taxes(db::Database& db, std::span<const LocalTaxTerms> terms,
                                           double gross_pay, double ytd_gross_wages,
                                           PaycheckLookups& lookups) {
  LocalTaxFigures out;
  for (const LocalTaxTerms& t : terms) {
    double taxable = gross_pay;
    if (t.wage_base_limit) {
      if (ytd_gross_wages >= *t.wage_base_limit) taxable = 0;
      else if (ytd_gross_wages + gross_pay > *t.wage_base_limit)
        taxable = *t.wage_base_limit - ytd_gross_wages;
    }
    double tax = 0;
    if (taxable > 0) {
      if (t.tax_type == "graduated") {
        auto brackets = brackets_of(db, lookups, t.local_tax_id);
        if (!brackets) return fail(brackets.error());
        double sum = 0;
        for (const auto& b : **brackets) {
          if (b.min_income >= taxable) break;
          const double top = b.max_income ? std::min(*b.max_income, taxable) : taxable;
          sum += (top - b.min_income) * b.rate + b.flat_amount;
        }
        tax = round_cents(sum);
      } else {
        tax = round_cents(t.rate_override.value_or(t.default_rate) * taxable);
      }
    }
    if (tax <= 0) continue;
    out.lines.push_back({t.local_tax_id, gross_pay, tax, t.is_employer_paid});
    (t.is_employer_paid ? out.totals.employer : out.totals.employee) += tax;
  }
  return out;
}

Result<LocalTaxFigures> figure_local_taxes(db::Database& db, std::int64_t employee_id,
                                           double gross_pay, double ytd_gross_wages) {
  auto terms = load_local_tax_terms(db, employee_id);
  if (!terms) return fail(terms.error());
  PaycheckLookups lookups;
  return figure_local_taxes(db, *terms, gross_pay, ytd_gross_wages, lookups);
}

Status write_local_taxes(db::Connection& c, std::int64_t payroll_item_id,
                         const LocalTaxFigures& figures) {
  std::vector<PaycheckLocalTax> taxes;
  taxes.reserve(figures.lines.size());
  for (const auto& l : figures.lines) taxes.push_back({payroll_item_id, l});
  return write_local_taxes(c, taxes);
}

Status write_local_taxes(db::Connection& c, std::span<const PaycheckLocalTax> taxes) {
  // A run writes two or so rows for each of hundreds of paychecks; one statement a row would
  // spend more on the statement than on the row. Full statements share one text, so that they
  // are prepared once.
  constexpr std::size_t kRowsPerStatement = 64;
  constexpr int kColumns = 5;
  while (!taxes.empty()) {
    const std::size_t n = std::min(taxes.size(), kRowsPerStatement);
    std::string sql =
        "INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, "
        "tax_amount, is_employer_paid) VALUES ";
    for (std::size_t r = 0; r < n; ++r) {
      const int at = static_cast<int>(r) * kColumns;
      fmt::format_to(std::back_inserter(sql), "{}(?{}, ?{}, ?{}, ?{}, ?{})", r ? ", " : "",
                     at + 1, at + 2, at + 3, at + 4, at + 5);
    }
    auto st = c.prepare(sql);
    if (!st) return fail(st.error());
    for (std::size_t r = 0; r < n; ++r) {
      const PaycheckLocalTax& t = taxes[r];
      const int at = static_cast<int>(r) * kColumns;
      st->bind(at + 1, t.payroll_item_id)
          .bind(at + 2, t.line.local_tax_id)
          .bind(at + 3, t.line.taxable_wages)
          .bind(at + 4, t.line.tax_amount)
          .bind(at + 5, static_cast<std::int64_t>(t.line.is_employer_paid ? 1 : 0));
    }
    if (auto r = st->run(); !r) return r;
    taxes = taxes.subspan(n);
  }
  return {};
}

Result<LocalTaxTotals> calculate_local_taxes(db::Database& db, std::int64_t payroll_item_id,
                                             std::int64_t employee_id, double gross_pay,
                                             double ytd_gross_wages) {
  auto figures = figure_local_taxes(db, employee_id, gross_pay, ytd_gross_wages);
  if (!figures) return fail(figures.error());
  auto c = db.lock();
  if (auto r = write_local_taxes(c, payroll_item_id, *figures); !r) return fail(r.error());
  return figures->totals;
}

Result<std::vector<models::Garnishment>> load_garnishments(db::Database& db,
                                                           std::int64_t employee_id) {
  auto c = db.lock();
  auto st = c.prepare(
      "SELECT id, employee_id, garnishment_type, description, method, amount, percent, "
      "max_percent, priority, is_active, created_at FROM garnishments WHERE employee_id = ?1 "
      "ORDER BY priority, id");
  if (!st) return fail(st.error());
  st->bind_all(employee_id);
  return db::read_all(*st, models::map_garnishment_row);
}

Result<std::map<std::int64_t, std::vector<models::Garnishment>>> load_garnishments_of(
    db::Database& db, std::span<const std::int64_t> employee_ids) {
  std::map<std::int64_t, std::vector<models::Garnishment>> out;
  if (employee_ids.empty()) return out;
  auto c = db.lock();
  auto st = c.prepare(
      "SELECT id, employee_id, garnishment_type, description, method, amount, percent, "
      "max_percent, priority, is_active, created_at FROM garnishments WHERE employee_id IN "
      "(SELECT value FROM json_each(?1)) ORDER BY employee_id, priority, id");
  if (!st) return fail(st.error());
  st->bind_all(db::id_list(employee_ids));
  std::vector<std::int64_t> unreadable;
  auto walked = db::each_row(*st, [&](db::Statement& row) -> Status {
    auto employee_id = models::rows::int64(row, 1);
    if (!employee_id) return fail(employee_id.error());
    if (auto order = models::map_garnishment_row(row))
      out[*employee_id].push_back(std::move(*order));
    else
      unreadable.push_back(*employee_id);
    return {};
  });
  if (!walked) return fail(walked.error());
  for (const std::int64_t id : unreadable) out.erase(id);
  return out;
}

void apply_garnishments(db::Database& db, const Employee& employee, PayrollItem& item,
                        double employee_local_tax, double advance_amount,
                        double advance_repayment) {
  auto loaded = load_garnishments(db, employee.id.value_or(0));
  apply_garnishments(loaded ? std::span<const models::Garnishment>(*loaded)
                            : std::span<const models::Garnishment>(),
                     employee, item, employee_local_tax, advance_amount, advance_repayment);
}

void apply_garnishments(std::span<const models::Garnishment> all_orders, const Employee& employee,
                        PayrollItem& item, double employee_local_tax, double advance_amount,
                        double advance_repayment) {
  std::vector<models::Garnishment> orders;
  for (const auto& g : all_orders)
    if (g.is_active) orders.push_back(g);
  const double e = std::max(item.gross_pay - item.federal_tax - item.state_tax -
                                item.social_security - item.medicare - employee_local_tax,
                            0.0);
  double total = 0;
  if (!orders.empty() && e > 0) {
    std::stable_sort(orders.begin(), orders.end(),
                     [](const auto& a, const auto& b) { return a.priority < b.priority; });
    auto asks = [&](const models::Garnishment& g) {
      return g.method == "percent" ? g.percent / 100 * e : g.amount;
    };
    auto take = [&](const models::Garnishment& g, double& pool) {
      const double share =
          truncate_cents(std::max(std::min({asks(g), g.max_percent / 100 * e, pool}), 0.0));
      if (share > 0) {
        pool -= share;
        total += share;
      }
      return share > 0 ? share : 0.0;
    };
    auto is_child_support = [](const models::Garnishment& g) {
      return g.garnishment_type == "child_support";
    };
    std::optional<double> support_limit, other_limit;
    for (const auto& g : orders) {
      auto& limit = is_child_support(g) ? support_limit : other_limit;
      limit = limit ? std::max(*limit, g.max_percent) : g.max_percent;
    }
    double support_total = 0;
    if (support_limit) {
      double pool = std::max(*support_limit / 100 * e, 0.0);
      for (const auto& g : orders) {
        if (!is_child_support(g)) continue;
        if (!money::is_positive(pool)) break;
        support_total += take(g, pool);
      }
    }
    if (other_limit) {
      double protected_earnings = 0;
      switch (employee.pay_frequency) {
        case PayFrequency::Weekly: protected_earnings = 217.5; break;
        case PayFrequency::Semimonthly: protected_earnings = 217.5 * 52 / 24; break;
        case PayFrequency::Monthly: protected_earnings = 217.5 * 52 / 12; break;
        default: protected_earnings = 435.0; break;
      }
      double pool = std::max(
          std::min(*other_limit / 100 * e, std::max(e - protected_earnings, 0.0)) - support_total,
          0.0);
      for (const auto& g : orders) {
        if (is_child_support(g)) continue;
        if (!money::is_positive(pool)) break;
        take(g, pool);
      }
    }
    total = round_cents(total);
  }
  const double advance = round_cents(advance_amount);
  const double n = item.gross_pay - item.total_deductions + item.reimbursements - item.cash_tips -
                   item.shareholder_health + advance_amount - total;
  const double repayment = round_cents(std::min(advance_repayment, std::max(n, 0.0)));
  item.advance_amount = advance;
  item.advance_repayment = repayment;
  item.garnishment_amount = total;
  item.net_pay = round_cents(std::max(n - repayment, 0.0));
}

Result<YtdWages> query_ytd_wages(db::Database& db, std::int64_t employee_id,
                                 std::string_view year) {
  // The four sums as the four statements they were, so that each is added up as before.
  static const std::string sql = fmt::format("SELECT ({}), ({}), ({}), ({})", kYtdGrossProcessed,
                                             kYtdGrossPrior, kYtdMedicareProcessed, kYtdMedicarePrior);
  auto c = db.lock();
  auto sums = db::one_row(db::query_one(
      c, sql,
      [](const db::Statement& st) -> Result<std::array<double, 4>> {
        std::array<double, 4> v{};
        for (int i = 0; i < 4; ++i) VQ_READ(v[static_cast<std::size_t>(i)], models::rows::amount(st, i));
        return v;
      },
      employee_id, year));
  if (!sums) return fail(sums.error());
  const auto& v = *sums;
  return YtdWages{v[0] + v[1], v[2] + v[3]};
}

namespace {

// A year's wage row, two ids and then amounts, read straight from SQLite: a year holds every
// paycheck of every employee, and the checked readers' work on each field was a third of the
// time a run spent on the year's wages. Answers false, having read nothing that counts, when a
// value is not of the kind the checked readers take (an id that is not an integer, an amount
// that is text or a blob), so that the row is read again through them and fails as they do.
bool read_fast(const db::Statement& row, std::int64_t& employee_id, std::int64_t& id,
               std::initializer_list<std::optional<double>*> amounts) {
  sqlite3_stmt* st = row.raw();
  if (sqlite3_column_type(st, 0) != SQLITE_INTEGER || sqlite3_column_type(st, 1) != SQLITE_INTEGER)
    return false;
  int col = 2;
  for (std::optional<double>* amount : amounts) {
    switch (sqlite3_column_type(st, col)) {
      case SQLITE_FLOAT:
      case SQLITE_INTEGER: *amount = sqlite3_column_double(st, col); break;
      case SQLITE_NULL: amount->reset(); break;
      default: return false;
    }
    ++col;
  }
  employee_id = sqlite3_column_int64(st, 0);
  id = sqlite3_column_int64(st, 1);
  return true;
}

}  // namespace

Result<std::map<std::int64_t, YtdWages>> query_ytd_wages_of_year(db::Database& db,
                                                                 std::string_view year) {
  // SUM adds the values one after another in double precision, skipping NULL; adding each
  // employee's here in the order the one employee's statement visits them (its index: by row
  // id), with the gross figure worked out by the same expression (and none for a paycheck whose
  // employee is gone), gives the same bits. A year at a wage base then crosses it at the same
  // paycheck either way.
  struct Row {
    std::int64_t employee_id = 0;
    std::int64_t id = 0;
    std::optional<double> gross, medicare;
  };
  auto c = db.lock();
  std::unordered_map<std::int64_t, bool> pretax;
  {
    auto st = c.prepare(kYtdPretaxFlags);
    if (!st) return fail(st.error());
    auto walked = db::each_row(*st, [&](db::Statement& row) -> Status {
      using namespace models::rows;
      std::int64_t id = 0;
      std::optional<std::int64_t> flag;
      VQ_READ(id, int64(row, 0));
      VQ_READ(flag, opt_int64(row, 1));
      pretax.emplace(id, flag == 1);
      return {};
    });
    if (!walked) return fail(walked.error());
  }
  auto processed_row = [&](const db::Statement& row) -> Result<Row> {
    Row r;
    std::optional<double> with_premiums, without_premiums;
    if (!read_fast(row, r.employee_id, r.id, {&with_premiums, &without_premiums, &r.medicare})) {
      using namespace models::rows;
      VQ_READ(r.employee_id, int64(row, 0));
      VQ_READ(r.id, int64(row, 1));
      VQ_READ(with_premiums, opt_amount(row, 2));
      VQ_READ(without_premiums, opt_amount(row, 3));
      VQ_READ(r.medicare, opt_amount(row, 4));
    }
    if (const auto employee = pretax.find(r.employee_id); employee != pretax.end())
      r.gross = employee->second ? with_premiums : without_premiums;
    return r;
  };
  auto prior_row = [](const db::Statement& row) -> Result<Row> {
    Row r;
    if (read_fast(row, r.employee_id, r.id, {&r.gross, &r.medicare})) return r;
    using namespace models::rows;
    VQ_READ(r.employee_id, int64(row, 0));
    VQ_READ(r.id, int64(row, 1));
    VQ_READ(r.gross, opt_amount(row, 2));
    VQ_READ(r.medicare, opt_amount(row, 3));
    return r;
  };
  // Each employee's sums of the statement's rows, added in the order of the rows' ids. The
  // processed paychecks come run by run and, within a run, by id, so an employee's are nearly
  // always in id order already and are added as they come, with no list of the year's
  // paychecks held. Only when one comes after a paycheck of the same employee with a higher id
  // (a paycheck added to an earlier run after a later run was made) are the rows read again,
  // listed and sorted.
  auto sums = [&](std::string_view sql, auto map) -> Result<std::map<std::int64_t, YtdWages>> {
    struct Sum {
      YtdWages wages;
      std::int64_t last_id = 0;
    };
    std::unordered_map<std::int64_t, Sum> running;
    running.reserve(pretax.size());
    bool in_order = true;
    {
      auto st = c.prepare(sql);
      if (!st) return fail(st.error());
      st->bind_all(year);
      auto walked = db::each_row(*st, [&](db::Statement& row) -> Status {
        if (!in_order) return {};
        auto r = map(row);
        if (!r) return fail(r.error());
        auto [at, added] = running.try_emplace(r->employee_id);
        Sum& s = at->second;
        if (!added && r->id < s.last_id) {
          in_order = false;
          return {};
        }
        s.last_id = r->id;
        if (r->gross) s.wages.gross += *r->gross;
        if (r->medicare) s.wages.medicare += *r->medicare;
        return {};
      });
      if (!walked) return fail(walked.error());
    }
    std::map<std::int64_t, YtdWages> out;
    if (in_order) {
      for (const auto& [id, s] : running) out.emplace(id, s.wages);
      return out;
    }
    auto rows = db::query_all(c, sql, map, year);
    if (!rows) return fail(rows.error());
    std::sort(rows->begin(), rows->end(), [](const Row& a, const Row& b) {
      return a.employee_id != b.employee_id ? a.employee_id < b.employee_id : a.id < b.id;
    });
    for (const Row& r : *rows) {
      YtdWages& w = out[r.employee_id];
      if (r.gross) w.gross += *r.gross;
      if (r.medicare) w.medicare += *r.medicare;
    }
    return out;
  };
  auto out = sums(kYtdProcessedRows, processed_row);
  if (!out) return fail(out.error());
  auto before = sums(kYtdPriorRows, prior_row);
  if (!before) return fail(before.error());
  // As the one employee's: the processed sum plus the prior sum, each 0 when there is none.
  for (auto& [id, w] : *out)
    if (const auto p = before->find(id); p != before->end()) {
      w.gross += p->second.gross;
      w.medicare += p->second.medicare;
    }
  for (const auto& [id, p] : *before)
    out->try_emplace(id, YtdWages{0.0 + p.gross, 0.0 + p.medicare});
  return out;
}

Status update_payroll_item_row(db::Database& db, std::int64_t pay_run_id, const PayrollItem& p) {
  if (auto r = check_paycheck_figures(p); !r) return r;
  auto c = db.lock();
  auto st = c.prepare(
      "UPDATE payroll_items SET regular_hours = ?1, overtime_hours = ?2, regular_pay = ?3, "
      "overtime_pay = ?4, gross_pay = ?5, federal_tax = ?6, state_tax = ?7, social_security = ?8, "
      "medicare = ?9, other_deductions = ?10, total_deductions = ?11, net_pay = ?12, "
      "employer_social_security = ?13, employer_medicare = ?14, employer_futa = ?15, "
      "employer_suta = ?16, retirement_employee = ?17, retirement_employer = ?18, "
      "health_insurance = ?19, dental_insurance = ?20, vision_insurance = ?21, "
      "hsa_contribution = ?22, double_time_hours = ?23, double_time_pay = ?24, "
      "vacation_hours = ?25, vacation_pay = ?26, sick_hours = ?27, sick_pay = ?28, "
      "work_state = ?29, bonus_pay = ?30, commission_pay = ?31, employer_fringe_cost = ?32, "
      "tips = ?35, cash_tips = ?36, ss_taxable_wages = ?37, medicare_taxable_wages = ?38, "
      "reimbursements = ?39, advance_amount = ?40, advance_repayment = ?41, "
      "garnishment_amount = ?42, shareholder_health = ?43, supplemental_flat = ?44 "
      "WHERE pay_run_id = ?33 AND employee_id = ?34");
  if (!st) return fail(st.error());
  st->bind_all(p.regular_hours, p.overtime_hours, p.regular_pay, p.overtime_pay, p.gross_pay,
               p.federal_tax, p.state_tax, p.social_security, p.medicare, p.other_deductions,
               p.total_deductions, p.net_pay, p.employer_social_security, p.employer_medicare,
               p.employer_futa, p.employer_suta, p.retirement_employee, p.retirement_employer,
               p.health_insurance, p.dental_insurance, p.vision_insurance, p.hsa_contribution,
               p.double_time_hours, p.double_time_pay, p.vacation_hours, p.vacation_pay,
               p.sick_hours, p.sick_pay, p.work_state, p.bonus_pay, p.commission_pay,
               p.employer_fringe_cost, pay_run_id, p.employee_id, p.tips, p.cash_tips,
               p.ss_taxable_wages, p.medicare_taxable_wages, p.reimbursements, p.advance_amount,
               p.advance_repayment, p.garnishment_amount, p.shareholder_health,
               static_cast<std::int64_t>(p.supplemental_flat ? 1 : 0));
  return st->run();
}

Status recalculate_pay_run_totals(db::Database& db, std::int64_t pay_run_id) {
  auto c = db.lock();
  auto st = c.prepare(
      "UPDATE pay_runs SET total_gross_pay = (SELECT COALESCE(SUM(gross_pay), 0) FROM "
      "payroll_items WHERE pay_run_id = ?1), total_deductions = (SELECT "
      "COALESCE(SUM(total_deductions), 0) FROM payroll_items WHERE pay_run_id = ?1), "
      "total_net_pay = (SELECT COALESCE(SUM(net_pay), 0) FROM payroll_items WHERE pay_run_id = "
      "?1), total_employer_taxes = (SELECT COALESCE(SUM(employer_social_security + "
      "employer_medicare + employer_futa + employer_suta), 0) FROM payroll_items WHERE "
      "pay_run_id = ?1) + (SELECT COALESCE(SUM(plt.tax_amount), 0) FROM payroll_local_taxes plt "
      "JOIN payroll_items pi ON pi.id = plt.payroll_item_id WHERE pi.pay_run_id = ?1 AND "
      "plt.is_employer_paid = 1), updated_at = datetime('now') WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind_all(pay_run_id);
  return st->run();
}

Result<PayrollItem> recalculate_payroll_item(db::Database& db, std::int64_t pay_run_id,
                                             std::int64_t employee_id, PayrollInput input) {
  // The run's row alone: its paychecks are not needed here, and a run of hundreds of paychecks
  // would otherwise be read on every edit of one of them.
  auto run = [&]() -> Result<models::PayRun> {
    auto c = db.lock();
    auto row = db::query_one(c, "SELECT * FROM pay_runs WHERE id = ?1", models::map_pay_run_row,
                             pay_run_id);
    if (!row || !*row)
      return fail(AppError::not_found(fmt::format("Pay run {} not found", pay_run_id)));
    return std::move(**row);
  }();
  if (!run) return fail(run.error());
  if (run->status != models::PayRunStatus::Draft)
    return fail(AppError::business_rule("Can only update payroll items in draft pay runs"));
  auto employee = payroll_loaders::load_employee(db, employee_id);
  if (!employee) return fail(employee.error());
  const std::string year = year_text_of(run->pay_date);
  const std::int32_t tax_year = tax_year_of(year);
  auto ytd = query_ytd_wages(db, employee_id, year);
  if (!ytd) return fail(ytd.error());
  input.ytd_gross_wages = ytd->gross;
  input.ytd_fica_wages = ytd->medicare;
  input.off_cycle = run->run_type == "off_cycle";
  auto item = calculate_paycheck(db, *employee, input, tax_year, run->pay_date);
  if (!item) return fail(item.error());
  item->pay_run_id = pay_run_id;

  // One transaction, so that a failure half-way never leaves the paycheck, its local taxes and
  // the run's totals disagreeing.
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto id = db::query_int64(c,
                              "SELECT id FROM payroll_items WHERE pay_run_id = ?1 AND "
                              "employee_id = ?2",
                              pay_run_id, employee_id);
    if (!id || !*id)
      return fail(AppError::not_found(fmt::format(
          "Payroll item not found for employee {} in pay run {}", employee_id, pay_run_id)));
    item->id = **id;
    auto del = c.prepare("DELETE FROM payroll_local_taxes WHERE payroll_item_id = ?1");
    if (!del) return fail(del.error());
    del->bind_all(**id);
    if (auto r = del->run(); !r) return r;
    auto local = calculate_local_taxes(db, **id, employee_id, item->gross_pay,
                                       input.ytd_gross_wages);
    if (!local) return fail(local.error());
    if (local->employee > 0) item->total_deductions += local->employee;
    apply_garnishments(db, *employee, *item, local->employee, input.advance_amount,
                       input.advance_repayment);
    if (auto r = update_payroll_item_row(db, pay_run_id, *item); !r) return r;
    auto clear = c.prepare("DELETE FROM payroll_wage_allocations WHERE payroll_item_id = ?1");
    if (!clear) return fail(clear.error());
    clear->bind_all(**id);
    if (auto r = clear->run(); !r) return r;
    // The reply carries what was stored, as a reload of the run would give it.
    item->wage_allocations.clear();
    for (const auto& a : input.wage_allocations) {
      if (!(a.hours > 0 && a.base_rate > 0)) continue;
      const double rate =
          a.base_rate + a.health_welfare_rate + a.pension_rate + a.training_rate +
          a.other_fringe_rate;
      auto ins = c.prepare(
          "INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, description, "
          "hours, rate, amount, work_state, base_rate, health_welfare_rate, "
          "health_welfare_as_cash, pension_rate, pension_as_cash, training_rate, "
          "training_as_cash, other_fringe_rate, other_fringe_as_cash, taxable_amount, "
          "employer_fringe_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
          "?13, ?14, ?15, ?16, ?17, ?18)");
      if (!ins) return fail(ins.error());
      auto flag = [](bool b) { return static_cast<std::int64_t>(b ? 1 : 0); };
      ins->bind_all(**id, a.project_id, a.description, a.hours, rate, a.hours * rate,
                    a.work_state, a.base_rate, a.health_welfare_rate,
                    flag(a.health_welfare_as_cash), a.pension_rate, flag(a.pension_as_cash),
                    a.training_rate, flag(a.training_as_cash), a.other_fringe_rate,
                    flag(a.other_fringe_as_cash), a.hours * a.cash_rate(),
                    a.hours * a.plan_rate());
      if (auto r = ins->run(); !r) return r;
      item->wage_allocations.push_back(a);
    }
    return recalculate_pay_run_totals(db, pay_run_id);
  });
  if (!written) return fail(written.error());
  return std::move(*item);
}

}  // namespace velquorn::paycheck_service
