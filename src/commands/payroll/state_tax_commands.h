#pragma once
// The state tax table commands answered at once: the re-import of the built-in defaults, the
// employer's SUTA rates and the states' SUTA tables.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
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

}  // namespace state_tax_commands
}  // namespace velquorn
