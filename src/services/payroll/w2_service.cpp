// The W-2 data of a tax year.
#include "services/payroll/w2_service.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/payroll/employee_records.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "common/printed_text.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::w2_service {

namespace {

using models::W2Employee;
using models::W2Report;
namespace rows = models::rows;

// First and last day of a calendar year as text, both inclusive, bound against pay_date. The date
// of payment decides the year: a run for late December 2025 paid on 2026-01-02 belongs to 2026.
struct YearPeriod {
  std::string first;
  std::string last;
};

YearPeriod period_of(std::int32_t year) {
  return {fmt::format("{}-01-01", year), fmt::format("{}-12-31", year)};
}

// Matches the stored plan type exactly. A type outside these four has no code, and its deferrals
// then add no box 12 entry.
std::optional<std::string> box12_code(std::string_view plan_type) {
  if (plan_type == "401k") return "D";
  if (plan_type == "403b") return "E";
  if (plan_type == "sep_ira") return "F";
  if (plan_type == "simple_ira") return "S";
  return std::nullopt;
}

// Counts digits and ignores what stands between them, so a number with dashes and one without both
// give nine.
int count_ascii_digits(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; }));
}

// Reads the employee's stored number and records whether one could not be opened.
class SsnReader {
 public:
  // Without a session key there is no decryptor, and encrypted numbers then resolve to the last
  // four digits.
  SsnReader(db::Database& db, const security::SessionKey* key) {
    if (key) reader_.emplace(db, *key);
  }
  // Answers the full number when it can be read and the last four digits otherwise, which may
  // themselves be absent. Encrypted numbers need the decryptor; for those stored in clear none is
  // passed.
  std::optional<std::string> resolve(const std::optional<std::string>& stored,
                                     const std::optional<std::string>& last_four) {
    if (stored && credential_service::is_encrypted_form(*stored)) {
      auto opened = resolve_employee_ssn(stored, reader_ ? &*reader_ : nullptr);
      if (!opened) {
        // A failed resolve has two causes, and only one of them means locked. Text that is still
        // in encrypted form, or was never tried for want of a key, sets the flag. Text that opened
        // but does not hold nine digits is bad data and leaves the flag alone, since unlocking
        // would not help.
        std::string probe = reader_ ? reader_->decrypt_if_encrypted(*stored) : *stored;
        if (credential_service::is_encrypted_form(probe)) locked_ = true;
        std::fill(probe.begin(), probe.end(), '\0');
      }
      return opened ? opened : last_four;
    }
    auto plain = resolve_employee_ssn(stored, nullptr);
    return plain ? plain : last_four;
  }
  bool locked() const { return locked_; }

 private:
  std::optional<credential_service::BatchDecryptor> reader_;
  // Once set it stays set, so one reader shared by a whole report answers for all the numbers it
  // resolved.
  bool locked_ = false;
};

// One row of the grouped pay-run statement.
Result<W2Employee> map_w2_employee_row(const db::Statement& st, SsnReader& ssn,
                                       std::int32_t tax_year) {
  W2Employee e;
  e.tax_year = tax_year;
  VQ_READ(e.employee_id, rows::int64(st, "id"));
  VQ_READ(e.employee_first_name, rows::text(st, "first_name"));
  VQ_READ(e.employee_last_name, rows::text(st, "last_name"));
  std::optional<std::string> last_four, stored;
  VQ_READ(last_four, rows::opt_text(st, "ssn_last_four"));
  VQ_READ(stored, rows::opt_text(st, "ssn_encrypted"));
  VQ_READ(e.employee_address, rows::opt_text(st, "address_line1"));
  VQ_READ(e.employee_city, rows::opt_text(st, "city"));
  VQ_READ(e.employee_state, rows::opt_text(st, "state"));
  VQ_READ(e.employee_zip, rows::opt_text(st, "postal_code"));
  double gross, federal, ss_tax, medicare_tax, state_tax, retirement, health, dental, vision, hsa,
      tips, ss_taxable, medicare_taxable, shareholder_health;
  VQ_READ(gross, rows::amount(st, "total_gross"));
  VQ_READ(federal, rows::amount(st, "total_federal_tax"));
  VQ_READ(ss_tax, rows::amount(st, "total_ss_tax"));
  VQ_READ(medicare_tax, rows::amount(st, "total_medicare_tax"));
  VQ_READ(state_tax, rows::amount(st, "total_state_tax"));
  VQ_READ(retirement, rows::amount(st, "total_retirement"));
  VQ_READ(health, rows::amount(st, "total_health"));
  VQ_READ(dental, rows::amount(st, "total_dental"));
  VQ_READ(vision, rows::amount(st, "total_vision"));
  VQ_READ(hsa, rows::amount(st, "total_hsa"));
  VQ_READ(tips, rows::amount(st, "total_tips"));
  VQ_READ(ss_taxable, rows::amount(st, "total_ss_taxable"));
  VQ_READ(medicare_taxable, rows::amount(st, "total_medicare_taxable"));
  VQ_READ(shareholder_health, rows::amount(st, "total_shareholder_health"));
  std::string plan_type;
  VQ_READ(plan_type, rows::text(st, "retirement_plan_type"));
  const bool pretax_health = rows::lenient(rows::flag_nonzero(st, "health_insurance_pretax"), true);

  // Tips are reported only as far as they were taxable for social security. The NaN cases are
  // spelled out because std::min with a NaN depends on the order of its arguments; here the
  // readable figure wins.
  double ss_tips = std::isnan(tips) ? ss_taxable : std::isnan(ss_taxable) ? tips : std::min(tips, ss_taxable);
  ss_tips = std::max(ss_tips, 0.0);
  // Premiums reduce box 1 only when the employee's health insurance is set as pretax; otherwise
  // they stay in taxable wages.
  const double pretax = pretax_health ? health + dental + vision : 0.0;
  // Gross of 60,000 less 3,000 retirement, 1,000 HSA and 2,400 pretax premiums gives 53,600.
  // Deductions larger than the gross give zero, not a negative wage.
  e.box1_wages = std::max(gross - retirement - (hsa + pretax), 0.0);
  e.box2_federal_tax = federal;
  // Tips have their own box, so they are taken out here and boxes 3 and 7 together make up the
  // taxable wages: 50,000 taxable with 3,000 in tips gives 47,000 and 3,000.
  e.box3_ss_wages = std::max(ss_taxable - ss_tips, 0.0);
  e.box4_ss_tax = ss_tax;
  e.box5_medicare_wages = medicare_taxable;
  e.box6_medicare_tax = medicare_tax;
  e.box7_ss_tips = ss_tips;
  // For pay runs the state wages equal box 1. Prior payroll brings a state figure of its own, so
  // the two can differ after merge_prior.
  e.box16_state_wages = e.box1_wages;
  e.box17_state_tax = state_tax;
  // Needs both a known plan code and a positive amount, so a plan nobody paid into adds no entry.
  if (auto code = box12_code(plan_type); code && money::is_positive(retirement))
    e.box12.push_back({*code, money::round_cents(retirement)});
  if (money::is_positive(hsa)) e.box12.push_back({"W", money::round_cents(hsa)});
  // The statement replaces a NULL plan type with 'none', so an employee without a plan is not
  // marked here.
  e.box13_retirement_plan = plan_type != "none";
  if (money::is_positive(shareholder_health))
    e.box14.push_back({"S-corp health", money::round_cents(shareholder_health)});
  e.employee_ssn = ssn.resolve(stored, last_four);
  e.state_code = e.employee_state;
  return e;
}

// The inner joins limit the result to employees with at least one paycheck in a processed run of
// the period. map_w2_employee_row reads the columns by name, so an alias changed here must change
// there too. Cash tips are added to the paid ones in total_tips.
constexpr std::string_view kPayRunFigures =
    "SELECT e.id, e.first_name, e.last_name, e.ssn_last_four, e.address_line1, e.city, e.state, "
    "e.postal_code, "
    "COALESCE(SUM(pi.gross_pay), 0) as total_gross, "
    "COALESCE(SUM(pi.federal_tax), 0) as total_federal_tax, "
    "COALESCE(SUM(pi.social_security), 0) as total_ss_tax, "
    "COALESCE(SUM(pi.medicare), 0) as total_medicare_tax, "
    "COALESCE(SUM(pi.state_tax), 0) as total_state_tax, "
    "COALESCE(SUM(pi.retirement_employee), 0) as total_retirement, "
    "COALESCE(SUM(pi.health_insurance), 0) as total_health, "
    "COALESCE(SUM(pi.dental_insurance), 0) as total_dental, "
    "COALESCE(SUM(pi.vision_insurance), 0) as total_vision, "
    "COALESCE(SUM(pi.hsa_contribution), 0) as total_hsa, "
    "e.health_insurance_pretax, "
    "COALESCE(SUM(pi.tips + pi.cash_tips), 0) as total_tips, "
    "COALESCE(SUM(pi.ss_taxable_wages), 0) as total_ss_taxable, "
    "COALESCE(SUM(pi.medicare_taxable_wages), 0) as total_medicare_taxable, "
    "e.ssn_encrypted, "
    "COALESCE(e.retirement_plan_type, 'none') as retirement_plan_type, "
    "COALESCE(SUM(pi.shareholder_health), 0) as total_shareholder_health "
    "FROM employees e "
    "INNER JOIN payroll_items pi ON pi.employee_id = e.id "
    "INNER JOIN pay_runs pr ON pr.id = pi.pay_run_id "
    "WHERE pr.status = 'processed' "
    "AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
    "GROUP BY e.id "
    "ORDER BY e.last_name, e.first_name";

// Bound to one tax year; as_of and the employer's shares are read with the row, but merge_prior
// does not use them.
constexpr std::string_view kPriorRows =
    "SELECT id, employee_id, tax_year, as_of, gross_wages, box1_wages, federal_tax, state_tax, "
    "state_wages, ss_taxable_wages, employee_ss_tax, medicare_taxable_wages, "
    "employee_medicare_tax, ss_tips, employer_ss_tax, employer_medicare_tax, employer_futa "
    "FROM prior_payroll WHERE tax_year = ?1";

// Adds one prior-payroll row to the employee's entry, or creates the entry when no processed run
// of the year paid that employee. A created entry joins the list at once, so a further row for the
// same employee is added to it and does not produce a second W-2.
Status merge_prior(db::Connection& c, W2Report& report, const models::PriorPayroll& p,
                   double wage_base, SsnReader& ssn) {
  for (auto& e : report.employees) {
    if (e.employee_id != p.employee_id) continue;
    e.box1_wages += p.box1_wages;
    e.box2_federal_tax += p.federal_tax;
    e.box4_ss_tax += p.employee_ss_tax;
    e.box5_medicare_wages += p.medicare_taxable_wages;
    e.box6_medicare_tax += p.employee_medicare_tax;
    e.box7_ss_tips += p.ss_tips;
    e.box16_state_wages += p.state_wages;
    e.box17_state_tax += p.state_tax;
    // Has to follow the update of box 7, because the cap is what the wage base leaves after all
    // tips. With a base of 176,100 and no tips, 100,000 from runs and 90,000 from before give
    // 176,100, not 190,000; with 2,000 in tips the limit is 174,100.
    e.box3_ss_wages = std::min(e.box3_ss_wages + std::max(p.ss_taxable_wages - p.ss_tips, 0.0),
                               std::max(wage_base - e.box7_ss_tips, 0.0));
    return {};
  }
  // This employee appears in the prior payroll alone, so the name, address and number that the
  // pay-run statement would have supplied are read here.
  auto row = db::query_one(
      c,
      "SELECT first_name, last_name, ssn_last_four, address_line1, city, state, postal_code, "
      "ssn_encrypted FROM employees WHERE id = ?1",
      [&](const db::Statement& st) -> Result<W2Employee> {
        W2Employee e;
        e.employee_id = p.employee_id;
        e.tax_year = p.tax_year;
        VQ_READ(e.employee_first_name, rows::text(st, "first_name"));
        VQ_READ(e.employee_last_name, rows::text(st, "last_name"));
        std::optional<std::string> last_four, stored;
        VQ_READ(last_four, rows::opt_text(st, "ssn_last_four"));
        VQ_READ(e.employee_address, rows::opt_text(st, "address_line1"));
        VQ_READ(e.employee_city, rows::opt_text(st, "city"));
        VQ_READ(e.employee_state, rows::opt_text(st, "state"));
        VQ_READ(e.employee_zip, rows::opt_text(st, "postal_code"));
        VQ_READ(stored, rows::opt_text(st, "ssn_encrypted"));
        // Goes through the report's shared reader, so a number locked here also counts when the
        // report decides whether to refuse.
        e.employee_ssn = ssn.resolve(stored, last_four);
        return e;
      },
      p.employee_id);
  if (!row) return fail(std::move(row.error()));
  // The prior-payroll row's employee is held by a foreign key; without one there is nobody to
  // give the figures to.
  if (!*row) return {};
  W2Employee e = std::move(**row);
  e.state_code = e.employee_state;
  e.box1_wages = p.box1_wages;
  e.box2_federal_tax = p.federal_tax;
  // The same cap as above, with this row's tips as the only ones so far.
  e.box3_ss_wages = std::min(std::max(p.ss_taxable_wages - p.ss_tips, 0.0),
                             std::max(wage_base - p.ss_tips, 0.0));
  e.box4_ss_tax = p.employee_ss_tax;
  e.box5_medicare_wages = p.medicare_taxable_wages;
  e.box6_medicare_tax = p.employee_medicare_tax;
  e.box7_ss_tips = p.ss_tips;
  e.box16_state_wages = p.state_wages;
  e.box17_state_tax = p.state_tax;
  report.employees.push_back(std::move(e));
  return {};
}

// Blank text becomes none; any other value is returned as stored, with its surrounding spaces.
std::optional<std::string> text_or_none(const std::optional<std::string>& value) {
  if (!value || value->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return value;
}

// The key/value table `settings` when the company file has one; the company settings otherwise,
// which is where every company made by this program keeps its name, EIN and address.
Status fill_employer(db::Database& db, db::Connection& c, W2Report& report) {
  // Asked first because a SELECT on a table that does not exist fails, and that would fail the
  // whole report.
  auto has_table = db::one_row(db::query_int64(
      c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'"));
  if (!has_table) return fail(std::move(has_table.error()));
  if (*has_table > 0) {
    // A key without a row leaves the field empty and is no error; only a failed read is.
    const auto value_of = [&](std::string_view key, std::optional<std::string>& out) -> Status {
      auto v = db::query_one(
          c, "SELECT value FROM settings WHERE key = ?1",
          [](const db::Statement& st) { return rows::text(st, "value"); }, std::string(key));
      if (!v) return fail(std::move(v.error()));
      out = std::move(*v);
      return {};
    };
    if (auto r = value_of("company_ein", report.employer_ein); !r) return r;
    if (auto r = value_of("company_name", report.employer_name); !r) return r;
    return value_of("company_address", report.employer_address);
  }
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  report.employer_name = text_or_none(company->company_name);
  report.employer_ein = text_or_none(company->tax_id);
  std::string address = company->address_line1.value_or("");
  const std::string place = printed_text::place_line(company->city, company->state, company->postal_code);
  // The line break goes in only between two parts that both exist, so a company with just a street
  // or just a place gets a single line. With neither, the address ends up as none.
  if (!address.empty() && !place.empty()) address += "\n";
  address += place;
  report.employer_address = text_or_none(address);
  return {};
}

}  // namespace

// The figure is applied only where prior payroll is merged in. Employees paid through runs alone
// keep the taxable wages recorded on their paychecks.
double social_security_wage_base(std::int32_t tax_year) {
  return tax_year >= 2026 ? 184'500.00 : 176'100.00;
}

// Answers a number only when it is readable and has exactly nine digits, and then as it was
// stored, separators included. None covers four cases: nothing stored, encrypted with no reader,
// encrypted and not opened, or a wrong count of digits. SsnReader tells the locked cases from the
// last one.
std::optional<std::string> resolve_employee_ssn(const std::optional<std::string>& stored,
                                                credential_service::BatchDecryptor* reader) {
  if (!stored) return std::nullopt;
  std::string clear;
  if (credential_service::is_encrypted_form(*stored)) {
    if (!reader) return std::nullopt;
    clear = reader->decrypt_if_encrypted(*stored);
    // Text that comes back still in encrypted form was not opened. Without this test the digits in
    // the encrypted text would be counted as if they were the number.
    if (credential_service::is_encrypted_form(clear)) return std::nullopt;
  } else {
    clear = *stored;
  }
  if (count_ascii_digits(clear) != 9) {
    std::fill(clear.begin(), clear.end(), '\0');
    return std::nullopt;
  }
  return clear;
}

// The order matters: prior payroll is merged before the lock test, the sort and the totals,
// because it can add both employees and amounts. The first failing step ends the report with its
// error.
Result<W2Report> build_w2_report(db::Database& db, std::int32_t tax_year,
                                 const security::SessionKey* key, SsnReading reading) {
  W2Report report;
  report.tax_year = tax_year;
  const YearPeriod period = period_of(tax_year);
  // One reader serves the pay-run rows and the prior-payroll rows, so its locked flag covers both.
  SsnReader ssn(db, key);
  auto c = db.lock();  // one state of the books for the whole report

  // A row that cannot be read fails the report: a W-2 missing an employee, or missing part of
  // one, would look complete.
  auto employees = db::query_all(
      c, kPayRunFigures,
      [&](const db::Statement& st) { return map_w2_employee_row(st, ssn, tax_year); },
      period.first, period.last);
  if (!employees) return fail(std::move(employees.error()));
  report.employees = std::move(*employees);

  auto prior = db::query_all(c, kPriorRows, models::map_row<models::PriorPayroll>, tax_year);
  if (!prior) return fail(std::move(prior.error()));
  const double wage_base = social_security_wage_base(tax_year);
  for (const auto& p : *prior)
    if (auto r = merge_prior(c, report, p, wage_base, ssn); !r) return fail(std::move(r.error()));

  // Tested only after the merge, since merge_prior may have resolved further numbers. With any
  // other reading the report goes on, and a locked number is shown by its last four digits.
  if (reading == SsnReading::refuse_when_locked && ssn.locked())
    return fail(AppError::business_rule(
        "An employee's social security number is encrypted, and the encryption password has not "
        "been entered since Velquorn started. Unlock encryption first (Settings \u2192 "
        "Encryption), then try again."));

  // The statement already sorts its rows, but merge_prior appends employees at the end. Being
  // stable, the sort keeps employees of the same full name in the order they were found.
  std::stable_sort(report.employees.begin(), report.employees.end(),
                   [](const W2Employee& a, const W2Employee& b) {
                     if (a.employee_last_name != b.employee_last_name)
                       return a.employee_last_name < b.employee_last_name;
                     return a.employee_first_name < b.employee_first_name;
                   });

  std::optional<std::string> state_id;
  auto stored_state_id = db::query_one(c, "SELECT state_employer_id FROM company_settings WHERE id = 1",
                                       [](const db::Statement& st) { return rows::opt_text(st, 0); });
  if (!stored_state_id) return fail(std::move(stored_state_id.error()));
  // Two layers lie inside the successful read: the settings row may be absent, and its column may
  // be NULL. Both leave the state id empty, as does blank text.
  if (*stored_state_id && **stored_state_id) state_id = text_or_none(***stored_state_id);

  // The employee-paid local taxes of the year, every employee in one statement.
  struct Local {
    double wages = 0;
    double tax = 0;
    std::optional<std::string> name;
  };
  std::unordered_map<std::int64_t, Local> locals;
  // Grouping leaves one row per employee, with wages and tax summed and MIN choosing one locality
  // name. The LEFT JOIN keeps taxes whose definition is gone; they count in the sums and have no
  // name.
  auto local_rows = db::query_all(
      c,
      "SELECT pi.employee_id, COALESCE(SUM(plt.taxable_wages), 0), COALESCE(SUM(plt.tax_amount), "
      "0), MIN(ltd.name) FROM payroll_local_taxes plt "
      "JOIN payroll_items pi ON pi.id = plt.payroll_item_id "
      "JOIN pay_runs pr ON pr.id = pi.pay_run_id "
      "LEFT JOIN local_tax_definitions ltd ON ltd.id = plt.local_tax_id "
      "WHERE plt.is_employer_paid = 0 AND pr.status = 'processed' "
      "AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 GROUP BY pi.employee_id",
      [](const db::Statement& st) -> Result<std::pair<std::int64_t, Local>> {
        std::pair<std::int64_t, Local> row;
        VQ_READ(row.first, rows::int64(st, 0));
        VQ_READ(row.second.wages, rows::amount(st, 1));
        VQ_READ(row.second.tax, rows::amount(st, 2));
        VQ_READ(row.second.name, rows::opt_text(st, 3));
        return row;
      },
      period.first, period.last);
  if (!local_rows) return fail(std::move(local_rows.error()));
  // The grouping makes the ids unique, so no assignment here overwrites an earlier one.
  for (auto& [id, local] : *local_rows) locals[id] = std::move(local);

  for (auto& e : report.employees) {
    e.box15_employer_state_id = state_id;
    // Without a positive local tax, boxes 18 to 20 stay unset, even if local wages were recorded.
    if (auto it = locals.find(e.employee_id); it != locals.end() && money::is_positive(it->second.tax)) {
      e.box18_local_wages = money::round_cents(it->second.wages);
      e.box19_local_tax = money::round_cents(it->second.tax);
      e.box20_locality = it->second.name;
    }
    // Summed after the merge, so the totals include prior payroll, and from the boxes as they
    // stand, without rounding.
    report.total_wages += e.box1_wages;
    report.total_federal_tax += e.box2_federal_tax;
    report.total_ss_tax += e.box4_ss_tax;
    report.total_medicare_tax += e.box6_medicare_tax;
    report.total_state_tax += e.box17_state_tax;
  }
  // Runs under the same hold of the lock as the employee figures; an employer that cannot be read
  // fails the report too.
  if (auto r = fill_employer(db, c, report); !r) return fail(std::move(r.error()));
  return report;
}

}  // namespace velquorn::w2_service
