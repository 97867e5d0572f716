#pragma once
// Opening year-to-date balances from the payroll used before this one: one row per employee and
// tax year. They post nothing; pay-run creation and the year-to-date wage limits read them.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::prior_payroll_service {

// Greatest tax year first; [] for an employee without rows.
Result<std::vector<models::PriorPayroll>> load_prior_payroll(db::Database& db,
                                                             std::int64_t employee_id);

// The texts of the figures that disagree with one another (FICA rates, box 1, FUTA), in rule
// order. Reads nothing; cannot fail.
std::vector<std::string> check_prior_payroll_consistency(const models::PriorPayroll& prior);

// Refuses an as-of date outside the tax year, negative wages or tax, Social Security wages past
// the year's wage base or the Medicare wages, tips past the Social Security wages, and any pay
// run of the year (not void) already holding the employee; then inserts or replaces the
// employee's row of that year. Answers the row's id.
Result<std::int64_t> store_prior_payroll(db::Database& db, const models::PriorPayroll& prior);

Status delete_prior_payroll_row(db::Database& db, std::int64_t id);

}  // namespace velquorn::prior_payroll_service
