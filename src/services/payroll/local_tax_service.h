#pragma once
// Local payroll taxes (city, county, school district): their definitions, the brackets of a
// graduated tax, and each employee's assignments with an optional rate of their own.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/payroll/paycheck.h"
#include "models/payroll/tax_tables.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::local_tax_service {

using models::EmployeeLocalTax;
using models::LocalTaxBracket;
using models::LocalTaxDefinition;

using models::LocalTaxFilter;

// By display order, then name; each with its bracket count.
Result<std::vector<LocalTaxDefinition>> query_local_tax_definitions(db::Database& db,
                                                                    const LocalTaxFilter& filter);
// Any failure, a missing row included, is NotFound "Local tax definition {id} not found".
Result<LocalTaxDefinition> load_local_tax_definition(db::Database& db, std::int64_t id);
// Stores the fields as given (no check); answers the new id.
Result<std::int64_t> insert_local_tax_definition(db::Database& db, const LocalTaxDefinition& d);
// Rewrites every stored field; without id Validation "Local tax ID required".
Status modify_local_tax_definition(db::Database& db, const LocalTaxDefinition& d);
// Its brackets, assignments and paycheck lines go with it.
Status remove_local_tax_definition(db::Database& db, std::int64_t id);

// By display order, then lower edge; empty for a tax without brackets or with no row.
Result<std::vector<LocalTaxBracket>> load_local_tax_brackets(db::Database& db,
                                                             std::int64_t local_tax_id);
// Replaces the whole list under `local_tax_id`, display order 0, 1, 2 ... by position. One
// transaction: when any insert fails the old list stays.
Status replace_local_tax_brackets(db::Database& db, std::int64_t local_tax_id,
                                  std::span<const LocalTaxBracket> brackets);

// The employee's active assignments, by the taxes' display order, then name.
Result<std::vector<EmployeeLocalTax>> query_employee_local_taxes(db::Database& db,
                                                                 std::int64_t employee_id);
// Inserts or rewrites the pair's row (rate, active flag and dates; unsent values become NULL);
// answers the connection's last inserted row id.
Result<std::int64_t> upsert_employee_local_tax(db::Database& db, const EmployeeLocalTax& a);
// Marks the pair's row removed; no row is no error.
Status deactivate_employee_local_tax(db::Database& db, std::int64_t employee_id,
                                     std::int64_t local_tax_id);

// --- local taxes figured on paychecks ---------------------------------------------------------

// A paycheck's rows in the order written, each with its tax's name; none for an unknown id.
Result<std::vector<models::PayrollLocalTax>> query_payroll_item_local_taxes(
    db::Database& db, std::int64_t payroll_item_id);
// Each definition's totals over processed runs dated within [start, end] (text comparison), by
// display order, then name; a definition no paycheck ever carried is listed with zeros.
Result<std::vector<models::LocalTaxSummaryLine>> query_local_tax_summary(db::Database& db,
                                                                        std::string_view start,
                                                                        std::string_view end);

}  // namespace velquorn::local_tax_service
