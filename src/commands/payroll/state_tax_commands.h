#pragma once
// The state tax table commands answered at once: the withholding tables and their brackets, the
// re-import of the built-in defaults, the employer's SUTA rates and the states' SUTA tables, and
// the tax-table file templates, readers and import.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "models/payroll/tax_tables.h"

namespace velquorn {

void register_state_tax_commands(app::CommandTable& table);

namespace state_tax_commands {

Result<std::string> get_tax_table_template(std::string tax_type);
Result<models::ParsedTaxTableFile> parse_state_tax_excel_bytes(file_bytes::FileBytes file,
                                                               std::string state_code,
                                                               std::int32_t tax_year);
Result<models::ParsedTaxTableFile> parse_state_tax_pdf_bytes(file_bytes::FileBytes file,
                                                             std::string state_code,
                                                             std::int32_t tax_year);

}  // namespace state_tax_commands
}  // namespace velquorn
