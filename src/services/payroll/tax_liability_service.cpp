#include "services/payroll/tax_liability_service.h"

#include <fmt/format.h>

#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::tax_liability_service {

namespace {
Status fill_period(db::Connection& c, models::TaxLiabilityPeriod& p) {
  auto st = c.prepare(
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
      "AND pr.pay_date >= ?1 AND pr.pay_date <= ?2");
  if (!st) return fail(st.error());
  st->bind_all(p.period_start, p.period_end);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::database("Query returned no rows"));
  using namespace models::rows;
  VQ_READ(p.total_gross_wages, amount(*st, 0));
  VQ_READ(p.social_security, amount(*st, 1));
  VQ_READ(p.medicare, amount(*st, 2));
  VQ_READ(p.futa, amount(*st, 3));
  VQ_READ(p.suta, amount(*st, 4));
  VQ_READ(p.employee_federal_tax, amount(*st, 5));
  VQ_READ(p.employee_state_tax, amount(*st, 6));
  VQ_READ(p.employee_social_security, amount(*st, 7));
  VQ_READ(p.employee_medicare, amount(*st, 8));
  VQ_READ(p.pay_run_count, int32(*st, 9));
  VQ_READ(p.tips, amount(*st, 10));
  VQ_READ(p.pretax_retirement, amount(*st, 11));
  VQ_READ(p.sec125, amount(*st, 12));
  VQ_READ(p.ss_taxable_wages, amount(*st, 13));
  VQ_READ(p.medicare_taxable_wages, amount(*st, 14));
  p.total_employer_taxes = p.social_security + p.medicare + p.futa + p.suta;
  p.total_federal_liability = p.employee_social_security + p.medicare + p.social_security +
                              p.employee_medicare + p.employee_federal_tax + p.futa;
  p.total_state_liability = p.employee_state_tax + p.suta;
  // SUTA belongs to the state's liability but is not counted again in the total.
  p.total_liability = p.total_state_liability + p.total_federal_liability - p.suta;
  return {};
}
}  // namespace

Result<models::TaxLiabilitySummary> compute_tax_liability_summary(db::Database& db,
                                                                  std::int32_t year) {
  static constexpr const char* kBounds[4][2] = {
      {"-01-01", "-03-31"}, {"-04-01", "-06-30"}, {"-07-01", "-09-30"}, {"-10-01", "-12-31"}};
  models::TaxLiabilitySummary s;
  s.year = year;
  auto c = db.lock();
  for (int q = 0; q < 4; ++q) {
    models::TaxLiabilityPeriod p;
    p.period = fmt::format("{}-Q{}", year, q + 1);
    p.period_start = fmt::format("{}{}", year, kBounds[q][0]);
    p.period_end = fmt::format("{}{}", year, kBounds[q][1]);
    if (auto r = fill_period(c, p); !r) return fail(r.error());
    s.quarters.push_back(std::move(p));
  }
  s.ytd_totals.period = fmt::format("{} YTD", year);
  s.ytd_totals.period_start = fmt::format("{}-01-01", year);
  s.ytd_totals.period_end = fmt::format("{}-12-31", year);
  if (auto r = fill_period(c, s.ytd_totals); !r) return fail(r.error());
  return s;
}

}  // namespace velquorn::tax_liability_service
