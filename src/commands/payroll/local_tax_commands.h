#pragma once
// The local tax commands: definitions, the brackets of a graduated tax, and employees'
// assignments.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/payroll/tax_tables.h"
#include "services/payroll/local_tax_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_local_tax_commands(app::CommandTable& table);

namespace local_tax_commands {

// A filter left out, or null, lists every definition.
Result<std::vector<models::LocalTaxDefinition>> get_local_tax_definitions(
    db::Database& db, std::optional<local_tax_service::LocalTaxFilter> filter);
Result<models::LocalTaxDefinition> get_local_tax_definition(db::Database& db, std::int64_t id);
// The stored definition, read back; a create whose read-back fails keeps its row.
Result<models::LocalTaxDefinition> create_local_tax_definition(
    db::Database& db, models::LocalTaxDefinition definition);
Result<models::LocalTaxDefinition> update_local_tax_definition(
    db::Database& db, models::LocalTaxDefinition definition);
Status delete_local_tax_definition(db::Database& db, std::int64_t id);

Result<std::vector<models::LocalTaxBracket>> get_local_tax_brackets(db::Database& db,
                                                                    std::int64_t local_tax_id);
Status save_local_tax_brackets(db::Database& db, std::int64_t local_tax_id,
                               std::vector<models::LocalTaxBracket> brackets);

Result<std::vector<models::EmployeeLocalTax>> get_employee_local_taxes(db::Database& db,
                                                                       std::int64_t employee_id);
Result<std::int64_t> assign_local_tax_to_employee(db::Database& db,
                                                  models::EmployeeLocalTax assignment);
Status remove_local_tax_from_employee(db::Database& db, std::int64_t employee_id,
                                      std::int64_t local_tax_id);

// The local taxes figured on one paycheck, and each tax's totals over processed runs of a
// period.
Result<std::vector<models::PayrollLocalTax>> get_payroll_item_local_taxes(
    db::Database& db, std::int64_t payroll_item_id);
Result<std::vector<models::LocalTaxSummaryLine>> get_local_tax_summary(db::Database& db,
                                                                      std::string start_date,
                                                                      std::string end_date);
}  // namespace local_tax_commands
}  // namespace velquorn
