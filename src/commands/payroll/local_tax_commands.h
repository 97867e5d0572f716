#pragma once
// The local tax commands: definitions, the brackets of a graduated tax, and employees'
// assignments.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/payroll/tax_tables.h"
#include "services/payroll/local_tax_service.h"

namespace velquorn {

void register_local_tax_commands(app::CommandTable& table);

namespace local_tax_commands {

// A filter left out, or null, lists every definition.
Result<std::vector<models::LocalTaxDefinition>> get_local_tax_definitions(
    db::Database& db, std::optional<local_tax_service::LocalTaxFilter> filter);
// The stored definition, read back; a create whose read-back fails keeps its row.
Result<models::LocalTaxDefinition> create_local_tax_definition(
    db::Database& db, models::LocalTaxDefinition definition);
Result<models::LocalTaxDefinition> update_local_tax_definition(
    db::Database& db, models::LocalTaxDefinition definition);

// The local taxes figured on one paycheck, and each tax's totals over processed runs of a
// period.
}  // namespace local_tax_commands
}  // namespace velquorn
