#pragma once
// The state tax table commands answered at once: the withholding tables and their brackets, the
// re-import of the built-in defaults, the employer's SUTA rates and the states' SUTA tables, and
// the tax-table file templates, readers and import.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_bytes.h"
#include "models/payroll/tax_tables.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_state_tax_commands(app::CommandTable& table);

namespace state_tax_commands {

Result<std::vector<std::string>> import_default_state_tables(db::Database& db);

Result<std::vector<models::StateSutaTable>> get_state_suta_tables(db::Database& db);
Result<std::optional<models::StateSutaTable>> get_active_state_suta(db::Database& db,
                                                                    std::string state_code);
Result<std::int64_t> save_state_suta_table(db::Database& db, models::StateSutaTable table);

Result<std::vector<models::EmployerSutaRate>> get_employer_suta_rates(db::Database& db);
Result<std::int64_t> save_employer_suta_rate(db::Database& db, models::EmployerSutaRate rate);
Status delete_employer_suta_rate(db::Database& db, std::int64_t id);
Result<std::vector<std::string>> get_states_missing_suta_rate(db::Database& db,
                                                              std::int32_t tax_year);

Result<std::vector<models::StateTaxTable>> get_state_tax_tables(db::Database& db);
Result<std::optional<models::StateTaxTable>> get_state_tax_table(db::Database& db,
                                                                 std::string state_code,
                                                                 std::int32_t tax_year);
Result<std::optional<models::StateTaxTable>> get_active_state_tax_table(db::Database& db,
                                                                        std::string state_code);
Result<std::int64_t> create_state_tax_table(db::Database& db, models::StateTaxTable table);
Status update_state_tax_table(db::Database& db, models::StateTaxTable table);
Status delete_state_tax_table(db::Database& db, std::int64_t id);
Result<std::vector<std::string>> get_states_with_tax_tables(db::Database& db);
Result<std::vector<std::int32_t>> get_tax_years_for_state(db::Database& db,
                                                          std::string state_code);
Result<std::vector<models::StateTaxBracket>> get_state_tax_brackets(db::Database& db,
                                                                    std::int64_t table_id);
Result<std::vector<models::StateTaxBracket>> get_state_tax_brackets_by_status(
    db::Database& db, std::int64_t table_id, std::string filing_status);
Status save_state_tax_brackets(db::Database& db, std::int64_t table_id,
                               std::vector<models::StateTaxBracket> brackets);

Result<std::string> get_tax_table_template(std::string tax_type);
Result<models::ParsedTaxTableFile> parse_state_tax_file(std::string content, std::string filename,
                                                        std::string state_code,
                                                        std::int32_t tax_year);
Result<models::ParsedTaxTableFile> parse_state_tax_excel_bytes(file_bytes::FileBytes file,
                                                               std::string state_code,
                                                               std::int32_t tax_year);
Result<models::ParsedTaxTableFile> parse_state_tax_pdf_bytes(file_bytes::FileBytes file,
                                                             std::string state_code,
                                                             std::int32_t tax_year);
Result<models::TaxTableImportResult> import_state_tax_table(db::Database& db,
                                                            models::ParsedTaxTableFile parsed);

}  // namespace state_tax_commands
}  // namespace velquorn
