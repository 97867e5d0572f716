/*
 * Saves, lists and deletes an employee's opening balances in prior_payroll, and compares their
 * figures with one another. Storing goes through the rules that need no database first, then takes
 * the lock, counts the employee's pay runs of the year and writes the row under that same lock.
 * The comparison is separate from storing: store_prior_payroll does not call it, so figures that
 * draw a warning can still be saved, and a caller that wants the texts has to ask for them.
 * Warnings mean "probably a typo", while refusals mean the row is not written.
 */
#include "services/payroll/prior_payroll_service.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "common/printed_text.h"

namespace velquorn::prior_payroll_service {

namespace {
// The Social Security wage base of a tax year.
double wage_base(std::int32_t tax_year) { return tax_year < 2026 ? 176100.00 : 184500.00; }

// The as-of text as the refusal quotes it: a text far longer than any date is cut short.
std::string as_of_shown(std::string_view as_of) {
  return unicode::echoed(as_of);
}

using money::exceeds;
// The test is strict and works in both directions. With 620.00 expected, 620.50 or 619.50 passes,
// and 622.00 or 618.00 is reported. The dollar of room takes up the cents that build up when tax
// is rounded check by check over a year.
bool off_by_more_than_a_dollar(double a, double expected) { return std::abs(a - expected) > 1.00; }

// A figure in a warning or refusal reads as the screens show money: "$168,600.00".
std::string dollars(double amount) { return printed_text::format_money(amount, "USD"); }
}  // namespace

// The upsert in store_prior_payroll keeps one row per employee and tax year, so ordering by year
// alone leaves no ties.
Result<std::vector<models::PriorPayroll>> load_prior_payroll(db::Database& db,
                                                             std::int64_t employee_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT id, employee_id, tax_year, as_of, gross_wages, box1_wages, federal_tax, state_tax, "
      "state_wages, ss_taxable_wages, employee_ss_tax, medicare_taxable_wages, "
      "employee_medicare_tax, ss_tips, employer_ss_tax, employer_medicare_tax, employer_futa "
      "FROM prior_payroll WHERE employee_id = ?1 ORDER BY tax_year DESC",
      models::map_row<models::PriorPayroll>, employee_id);
}

// The rules are independent, and none stops the ones after it, so one wrong figure can bring
// several texts. Social Security wages typed too low, for example, make both the employee's and
// the employer's tax look wrong. An empty list means no rule fired.
std::vector<std::string> check_prior_payroll_consistency(const models::PriorPayroll& p) {
  std::vector<std::string> warnings;
  const double ss_expected = 0.062 * p.ss_taxable_wages;
  const double medicare_base = 0.0145 * p.medicare_taxable_wages;
  // The additional 0.9% applies to the part of the wages above 200,000, and std::max keeps it at
  // zero below that. With wages of 250,000 the base is 3,625.00 and the addition 0.009 × 50,000 =
  // 450.00, so 4,075.00 is expected from the employee.
  const double medicare_expected =
      medicare_base + 0.009 * std::max(p.medicare_taxable_wages - 200000.0, 0.0);
  if (off_by_more_than_a_dollar(p.employee_ss_tax, ss_expected))
    warnings.push_back(fmt::format(
        "Social Security withheld ({}) doesn't match 6.2% of the Social Security wages you "
        "entered (expected \u2248 {}). One of the two is likely a typo.",
        dollars(p.employee_ss_tax), dollars(ss_expected)));
  if (off_by_more_than_a_dollar(p.employer_ss_tax, ss_expected))
    warnings.push_back(fmt::format(
        "Employer Social Security ({}) doesn't match 6.2% of the Social Security wages "
        "(expected \u2248 {}).",
        dollars(p.employer_ss_tax), dollars(ss_expected)));
  if (off_by_more_than_a_dollar(p.employee_medicare_tax, medicare_expected))
    warnings.push_back(fmt::format(
        "Medicare withheld ({}) doesn't match 1.45% of the Medicare wages (plus 0.9% over "
        "$200,000 where it applies; expected \u2248 {}).",
        dollars(p.employee_medicare_tax), dollars(medicare_expected)));
  // Compared with the base and not with medicare_expected, because the employer does not match the
  // additional 0.9%. For wages of 250,000 the employer's figure should be near 3,625.00 while the
  // employee's is near 4,075.00.
  if (off_by_more_than_a_dollar(p.employer_medicare_tax, medicare_base))
    warnings.push_back(fmt::format(
        "Employer Medicare ({}) doesn't match 1.45% of the Medicare wages (expected \u2248 "
        "{}).",
        dollars(p.employer_medicare_tax), dollars(medicare_base)));
  // Box 1 is held against gross here and federal tax against box 1 in the next rule. A box 1
  // figure that is too high tends to show up here, one that is too low in the next.
  if (exceeds(p.box1_wages, p.gross_wages))
    warnings.push_back(fmt::format(
        "Federal taxable wages / Box 1 ({}) exceed gross wages ({}). Box 1 is usually "
        "gross minus pre-tax deductions \u2014 verify both figures.",
        dollars(p.box1_wages), dollars(p.gross_wages)));
  if (exceeds(p.federal_tax, p.box1_wages))
    warnings.push_back(fmt::format(
        "Federal income tax withheld ({}) exceeds the federal taxable wages ({}) \u2014 "
        "verify both figures.",
        dollars(p.federal_tax), dollars(p.box1_wages)));
  // 43, not 42: a cent or so over the usual maximum is rounding, not a wrong figure.
  if (p.employer_futa > 43.00)
    warnings.push_back(fmt::format(
        "Employer FUTA ({}) exceeds the usual per-employee maximum of $42.00 ($7,000 wage "
        "base \u00d7 0.6% net rate). That can be right in a credit-reduction state \u2014 "
        "otherwise verify the figure.",
        dollars(p.employer_futa)));
  return warnings;
}

// The first rule that fails ends the call, so the caller gets one refusal at a time even when
// several figures are wrong. The rules on the figures alone come before the lock, so bad input is
// turned away without touching the database.
Result<std::int64_t> store_prior_payroll(db::Database& db, const models::PriorPayroll& p) {
  const std::string year = std::to_string(p.tax_year);
  // Compares text, not dates: the year and the hyphen after it have to open the string. For tax
  // year 2025, "2025-06-30" passes, while "2026-01-01" and "20250630" are refused.
  if (!p.as_of.starts_with(year + "-"))
    return fail(AppError::validation(fmt::format(
        "The 'as of' date must fall inside tax year {} (got {}).", p.tax_year, as_of_shown(p.as_of))));
  // Takes all thirteen amounts the row stores, each with the label it goes by. A new money column
  // needs its own entry here as well as in the INSERT below.
  if (auto r = money::check_all({{p.gross_wages, "Gross wages"},
                                 {p.box1_wages, "Box 1 wages"},
                                 {p.federal_tax, "Federal tax"},
                                 {p.state_tax, "State tax"},
                                 {p.state_wages, "State wages"},
                                 {p.ss_taxable_wages, "Social Security taxable wages"},
                                 {p.employee_ss_tax, "Social Security withheld"},
                                 {p.medicare_taxable_wages, "Medicare taxable wages"},
                                 {p.employee_medicare_tax, "Medicare withheld"},
                                 {p.ss_tips, "Social Security tips"},
                                 {p.employer_ss_tax, "Employer Social Security"},
                                 {p.employer_medicare_tax, "Employer Medicare"},
                                 {p.employer_futa, "Employer FUTA"}});
      !r)
    return fail(r.error());
  // Zero is accepted, since an employee may have had no federal tax withheld. The loop stops at
  // the first negative figure, in the order of this list.
  const std::pair<double, const char*> must_not_be_negative[] = {
      {p.gross_wages, "gross wages"},
      {p.box1_wages, "box 1 wages"},
      {p.federal_tax, "federal tax"},
      {p.ss_taxable_wages, "Social Security taxable wages"},
      {p.medicare_taxable_wages, "Medicare taxable wages"}};
  for (const auto& [value, name] : must_not_be_negative)
    if (value < 0) return fail(AppError::validation(fmt::format("{} cannot be negative", unicode::echoed(name))));
  // Tax years before 2026 get 176,100 and later ones 184,500. Wages of 180,000 are therefore
  // refused for 2025 but accepted for 2026. A year with a different base needs a new case in
  // wage_base.
  const double base = wage_base(p.tax_year);
  if (exceeds(p.ss_taxable_wages, base))
    return fail(AppError::validation(fmt::format(
        "Social Security taxable wages ({}) exceed the {} wage base ({}) \u2014 that "
        "can never happen on a correct payroll register. Did you enter MEDICARE wages (which are "
        "uncapped) in the Social Security field?",
        dollars(p.ss_taxable_wages), p.tax_year, dollars(base))));
  // Together with the tips rule that follows, this keeps the order tips ≤ Social Security wages ≤
  // Medicare wages. Equal figures pass, which is the usual case for someone below the wage base.
  // Social Security wages of 50,000 beside Medicare wages of 48,000 are refused.
  if (exceeds(p.ss_taxable_wages, p.medicare_taxable_wages))
    return fail(AppError::validation(fmt::format(
        "Social Security taxable wages ({}) exceed Medicare taxable wages ({}). Both "
        "taxes share the same wage base and only Social Security is capped, so Medicare wages "
        "are always at least equal \u2014 one of these figures is wrong.",
        dollars(p.ss_taxable_wages), dollars(p.medicare_taxable_wages))));
  if (exceeds(p.ss_tips, p.ss_taxable_wages))
    return fail(AppError::validation(fmt::format(
        "Social Security tips ({}) exceed total Social Security taxable wages ({}) "
        "\u2014 tips are part of the taxable wages, not in addition to them.",
        dollars(p.ss_tips), dollars(p.ss_taxable_wages))));

  // Held from the count to the write, so no run of the year can be created in between.
  auto c = db.lock();
  // The year is taken from the pay date, not from the period worked: a run paid on 2026-01-02 for
  // December work counts for 2026. Any status other than 'void' counts, drafts included, because
  // the wage caps are fixed when the run is created.
  auto runs = db::one_row(db::query_int64(
      c,
      "SELECT COUNT(*) FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id WHERE "
      "pi.employee_id = ?1 AND pr.status != 'void' AND substr(pr.pay_date, 1, 4) = ?2",
      p.employee_id, year));
  // A count that could not be read refuses the store; it is not taken as zero runs.
  if (!runs) return fail(runs.error());
  if (*runs > 0)
    return fail(AppError::validation(
        "This employee already has a pay run for this year (draft, approved, or processed). "
        "Opening balances must be entered BEFORE any payroll is created for the year: each "
        "check's year-to-date wage caps are locked in when the run is created and are not "
        "recomputed when it is approved or processed, so an existing run would keep the wrong "
        "caps. To fix it: (1) delete or void this year's pay runs for this employee under Payroll "
        "\u2192 Pay Runs, (2) enter these opening balances, then (3) re-create the runs "
        "oldest-first so each check recomputes against the corrected year-to-date. If any of "
        "those checks were already paid out, ask your accountant before voiding anything."));
  // A second store for the same employee and year overwrites the figures and keeps the existing
  // row, and RETURNING gives the id in both cases. The id inside p is not used. The column list,
  // the placeholders, the excluded assignments and the arguments must stay in step: a column left
  // out of the DO UPDATE part would be saved on the first entry and keep its old value on a
  // correction.
  auto id = db::one_row(db::query_int64(
      c,
      "INSERT INTO prior_payroll (employee_id, tax_year, as_of, gross_wages, box1_wages, "
      "federal_tax, state_tax, state_wages, ss_taxable_wages, employee_ss_tax, "
      "medicare_taxable_wages, employee_medicare_tax, ss_tips, employer_ss_tax, "
      "employer_medicare_tax, employer_futa) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
      "?11, ?12, ?13, ?14, ?15, ?16) ON CONFLICT(employee_id, tax_year) DO UPDATE SET "
      "as_of = excluded.as_of, gross_wages = excluded.gross_wages, box1_wages = "
      "excluded.box1_wages, federal_tax = excluded.federal_tax, state_tax = excluded.state_tax, "
      "state_wages = excluded.state_wages, ss_taxable_wages = excluded.ss_taxable_wages, "
      "employee_ss_tax = excluded.employee_ss_tax, medicare_taxable_wages = "
      "excluded.medicare_taxable_wages, employee_medicare_tax = excluded.employee_medicare_tax, "
      "ss_tips = excluded.ss_tips, employer_ss_tax = excluded.employer_ss_tax, "
      "employer_medicare_tax = excluded.employer_medicare_tax, employer_futa = "
      "excluded.employer_futa, updated_at = datetime('now') RETURNING id",
      p.employee_id, p.tax_year, p.as_of, p.gross_wages, p.box1_wages, p.federal_tax, p.state_tax,
      p.state_wages, p.ss_taxable_wages, p.employee_ss_tax, p.medicare_taxable_wages,
      p.employee_medicare_tax, p.ss_tips, p.employer_ss_tax, p.employer_medicare_tax,
      p.employer_futa));
  if (!id) return fail(id.error());
  return *id;
}

// Takes the row's own id, as store_prior_payroll answers it and load_prior_payroll lists it, not
// the employee's id.
Status delete_prior_payroll_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM prior_payroll WHERE id = ?1", id);
}

}  // namespace velquorn::prior_payroll_service
