/*
 * Adds up the taxes on processed pay runs for a span of pay dates and derives the figures that
 * returns need from those sums. One statement does the summing; the quarters and the year to date
 * all go through it, so they share the same rules. The Social Security and Medicare lines are
 * worked out from a filled period without touching the database. Functions that take a connection
 * run under the caller's lock, while those that take the database lock it themselves.
 */
#include "services/payroll/tax_liability_service.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/money.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/payroll/federal_returns.h"
#include "models/row_read.h"

namespace velquorn::tax_liability_service {

namespace {
// The period's start and end must be set beforehand, as they are the bounds of the query, both
// inclusive. A run belongs to the period by its pay date, not by the days worked. The caller's
// record is replaced only after every column has been read, so a failed read leaves it as it was.
Status fill_period(db::Connection& c, models::TaxLiabilityPeriod& p) {
  // The sums always make one row; its absence is a database fault.
  auto read = db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(pi.gross_pay), 0), COALESCE(SUM(pi.employer_social_security), 0), "
      "COALESCE(SUM(pi.employer_medicare), 0), COALESCE(SUM(pi.employer_futa), 0), "
      "COALESCE(SUM(pi.employer_suta), 0), COALESCE(SUM(pi.federal_tax), 0), "
      "COALESCE(SUM(pi.state_tax), 0), COALESCE(SUM(pi.social_security), 0), "
      "COALESCE(SUM(pi.medicare), 0), COUNT(DISTINCT pr.id), "
      "COALESCE(SUM(COALESCE(pi.tips, 0) + COALESCE(pi.cash_tips, 0)), 0), "
      "COALESCE(SUM(pi.retirement_employee), 0), "
      "COALESCE(SUM(CASE WHEN COALESCE(e.health_insurance_pretax, 1) = 1 THEN "
      "COALESCE(pi.health_insurance, 0) + COALESCE(pi.dental_insurance, 0) + "
      "COALESCE(pi.vision_insurance, 0) ELSE 0 END + COALESCE(pi.hsa_contribution, 0)), 0), "
      "COALESCE(SUM(pi.ss_taxable_wages), 0), COALESCE(SUM(pi.medicare_taxable_wages), 0) "
      "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
      "JOIN employees e ON e.id = pi.employee_id WHERE pr.status = 'processed' "
      "AND pr.pay_date >= ?1 AND pr.pay_date <= ?2",
      [&](const db::Statement& s) -> Result<models::TaxLiabilityPeriod> {
        // Starts from a copy because the result later replaces the whole record; an empty one
        // would lose the label and the dates.
        models::TaxLiabilityPeriod q = p;
        using namespace models::rows;
        // The numbers are positions in the SELECT, so a new column belongs at its end. The plain
        // names change meaning on the way: in payroll_items social_security and medicare are the
        // employee's share, while in this record they are the employer's.
        VQ_READ(q.total_gross_wages, amount(s, 0));
        VQ_READ(q.social_security, amount(s, 1));
        VQ_READ(q.medicare, amount(s, 2));
        VQ_READ(q.futa, amount(s, 3));
        VQ_READ(q.suta, amount(s, 4));
        VQ_READ(q.employee_federal_tax, amount(s, 5));
        VQ_READ(q.employee_state_tax, amount(s, 6));
        VQ_READ(q.employee_social_security, amount(s, 7));
        VQ_READ(q.employee_medicare, amount(s, 8));
        // The join makes one row per payroll item, so a run that pays twelve people counts once
        // only because of DISTINCT.
        VQ_READ(q.pay_run_count, int32(s, 9));
        VQ_READ(q.tips, amount(s, 10));
        VQ_READ(q.pretax_retirement, amount(s, 11));
        // The pre-tax flag governs health, dental and vision but not the HSA. With 100, 20, 10 and
        // an HSA of 50, the item adds 180 when the flag is 1 or NULL, and 50 when it is 0.
        VQ_READ(q.sec125, amount(s, 12));
        VQ_READ(q.ss_taxable_wages, amount(s, 13));
        VQ_READ(q.medicare_taxable_wages, amount(s, 14));
        return q;
      },
      p.period_start, p.period_end));
  if (!read) return fail(read.error());
  p = std::move(*read);
  p.total_employer_taxes = p.social_security + p.medicare + p.futa + p.suta;
  // Both halves of Social Security and Medicare are in here, so the federal total already overlaps
  // total_employer_taxes and the two must not be added together.
  p.total_federal_liability = p.employee_social_security + p.medicare + p.social_security +
                              p.employee_medicare + p.employee_federal_tax + p.futa;
  p.total_state_liability = p.employee_state_tax + p.suta;
  // SUTA belongs to the state's liability but is not counted again in the total.
  p.total_liability = p.total_state_liability + p.total_federal_liability - p.suta;
  return {};
}
}  // namespace

// The bounds are written like "2026-03-31", the form in which text order equals date order.
Result<models::TaxLiabilityPeriod> sum_payroll_taxes_for_period(db::Connection& c,
                                                                std::string_view start,
                                                                std::string_view end,
                                                                std::string_view label) {
  models::TaxLiabilityPeriod p;
  p.period = std::string(label);
  p.period_start = std::string(start);
  p.period_end = std::string(end);
  if (auto r = fill_period(c, p); !r) return fail(std::move(r.error()));
  return p;
}

Result<models::TaxLiabilitySummary> compute_tax_liability_summary(db::Database& db,
                                                                  std::int32_t year) {
  // Year and suffix are joined as text: for 2026 the second pair gives 2026-04-01 to 2026-06-30,
  // labelled 2026-Q2. No quarter ends in February, so leap years need no care.
  static constexpr const char* kBounds[4][2] = {
      {"-01-01", "-03-31"}, {"-04-01", "-06-30"}, {"-07-01", "-09-30"}, {"-10-01", "-12-31"}};
  models::TaxLiabilitySummary s;
  s.year = year;
  // One hold of the lock covers all five sums, so no other holder can change the payroll between
  // the quarters and the year.
  auto c = db.lock();
  for (int q = 0; q < 4; ++q) {
    auto quarter = sum_payroll_taxes_for_period(
        c, fmt::format("{}{}", year, kBounds[q][0]), fmt::format("{}{}", year, kBounds[q][1]),
        fmt::format("{}-Q{}", year, q + 1));
    if (!quarter) return fail(std::move(quarter.error()));
    s.quarters.push_back(std::move(*quarter));
  }
  // The year is summed by its own statement, not added up from the quarters.
  auto ytd = sum_payroll_taxes_for_period(c, fmt::format("{}-01-01", year),
                                          fmt::format("{}-12-31", year), fmt::format("{} YTD", year));
  if (!ytd) return fail(std::move(ytd.error()));
  s.ytd_totals = std::move(*ytd);
  return s;
}

Result<double> tax_payments_in_period(db::Connection& c, std::string_view tax_type,
                                      std::string_view start, std::string_view end) {
  // A payment counts by the period it was made for, and by its payment date only when period_end
  // is NULL or empty. Paid on 2026-04-15 for a period ending 2026-03-31, it falls in the first
  // quarter; without that period end, in the second.
  return db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(amount), 0) FROM tax_payments WHERE tax_type = ?1 "
      "AND COALESCE(NULLIF(period_end, ''), payment_date) >= ?2 "
      "AND COALESCE(NULLIF(period_end, ''), payment_date) <= ?3",
      [](const db::Statement& st) { return models::rows::amount(st, 0); }, tax_type, start, end));
}

models::SsMedicareLines compute_ss_medicare_lines(const models::TaxLiabilityPeriod& p) {
  using money::round_cents;
  models::SsMedicareLines l;
  // The employee's Medicare above the employer's match is the 0.9 % Additional Medicare Tax.
  l.addl_medicare_tax = round_cents(std::max(p.employee_medicare - p.medicare, 0.0));
  // Works back from tax to wages: on 220,000 the employee pays 3,370 and the employer 3,190, so
  // the extra 180 divided by 0.009 gives 20,000.
  l.addl_medicare_wages = l.addl_medicare_tax > 0 ? round_cents(l.addl_medicare_tax / 0.009) : 0;
  l.medicare_wages = round_cents(p.medicare_taxable_wages);
  // The rate is both halves together, 1.45 % each, just as 0.124 below is twice 6.2 %.
  l.medicare_tax = round_cents(0.029 * l.medicare_wages);
  const double ss_total = round_cents(p.ss_taxable_wages);
  l.ss_tips_wages = std::max(std::min(p.tips, ss_total), 0.0);
  l.ss_tips_tax = round_cents(l.ss_tips_wages * 0.124);
  l.ss_wages = std::max(ss_total - l.ss_tips_wages, 0.0);
  l.ss_tax = round_cents(0.124 * l.ss_wages);
  l.total_ss_medicare = round_cents(l.medicare_tax + (l.ss_tips_tax + l.ss_tax) + l.addl_medicare_tax);
  // What was withheld (and matched) against the halves worked out from the wages: the cents the
  // per-paycheck rounding left over.
  const double half_ss = round_cents((l.ss_tips_tax + l.ss_tax) * 0.5);
  const double half_medicare = round_cents(0.5 * l.medicare_tax);
  // The employer's Medicare is used because the employee's may hold the additional tax. Three
  // paychecks of 100.10 withhold 6.21 each for Social Security, 18.63 in all, while half the tax
  // on 300.30 is 18.62, so that part is 0.01. The result can also be negative.
  l.fractions_adjustment =
      round_cents((p.medicare - half_medicare) + (p.employee_social_security - half_ss));
  return l;
}

Result<std::optional<std::string>> build_prior_payroll_note(db::Database& db, std::int32_t year) {
  auto c = db.lock();
  auto n = db::one_row(
      db::query_int64(c, "SELECT COUNT(*) FROM prior_payroll WHERE tax_year = ?1", year));
  if (!n) return fail(std::move(n.error()));
  // An empty optional means there is nothing to warn about; a failed count has already returned as
  // an error.
  if (*n <= 0) return std::optional<std::string>{};
  return fmt::format(
      "Prior-system payroll exists for {0}. This annual return covers only payroll processed in "
      "Velquorn \u2014 combine it with the previous system's {0} figures before filing. (The {0} "
      "W-2s from this app ARE whole: the opening balances are already merged into them.)",
      year);
}

}  // namespace velquorn::tax_liability_service
