#pragma once
// The payroll tax liability of a year by quarter and for the year, from the paychecks of
// processed pay runs, and the small sums the federal returns build on: a period's totals, the
// deposits of one tax type, the social security and Medicare lines, the prior-payroll note.
// None of them writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::db {
class Connection;
class Database;
}  // namespace velquorn::db
namespace velquorn::models {
struct SsMedicareLines;
}

namespace velquorn::tax_liability_service {

// The totals of the processed runs paid from `start` to `end` (inclusive, compared as text).
// A period that cannot be read fails with its database error: a return never shows zeros for
// figures it could not read. The caller holds the lock.
Result<models::TaxLiabilityPeriod> sum_payroll_taxes_for_period(db::Connection& c,
                                                                std::string_view start,
                                                                std::string_view end,
                                                                std::string_view label);

// Four quarters and the year; nothing is rounded. Draft, approved and void runs never count.
// The first period that cannot be read fails the whole summary.
Result<models::TaxLiabilitySummary> compute_tax_liability_summary(db::Database& db,
                                                                  std::int32_t year);

// The payments of one tax type counted in a period: by the end of the period they pay, or by
// the payment date when that is empty. The caller holds the lock.
Result<double> tax_payments_in_period(db::Connection& c, std::string_view tax_type,
                                      std::string_view start, std::string_view end);

// Lines 5a to 5e and the fractions-of-cents line 7 of a period. Pure.
models::SsMedicareLines compute_ss_medicare_lines(const models::TaxLiabilityPeriod& period);

// The warning of an annual return when payroll of the year was kept in an earlier system; none
// without prior-payroll rows for the year. A failed count fails.
Result<std::optional<std::string>> build_prior_payroll_note(db::Database& db, std::int32_t year);

}  // namespace velquorn::tax_liability_service
