#include "commands/payroll/state_tax_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/payroll/state_tax_defaults.h"
#include "services/payroll/suta_service.h"

namespace velquorn {

namespace state_tax_commands {

Result<std::vector<std::string>> import_default_state_tables(db::Database& db) {
  return state_tax_defaults::reapply_default_state_tables(db);
}

Result<std::vector<models::StateSutaTable>> get_state_suta_tables(db::Database& db) {
  return suta_service::query_state_suta_tables(db);
}

Result<std::optional<models::StateSutaTable>> get_active_state_suta(db::Database& db,
                                                                    std::string state_code) {
  return suta_service::load_active_state_suta(db, state_code);
}

Result<std::int64_t> save_state_suta_table(db::Database& db, models::StateSutaTable table) {
  return suta_service::save_state_suta_table(db, table);
}

Result<std::vector<models::EmployerSutaRate>> get_employer_suta_rates(db::Database& db) {
  return suta_service::query_employer_suta_rates(db);
}

Result<std::int64_t> save_employer_suta_rate(db::Database& db, models::EmployerSutaRate rate) {
  return suta_service::upsert_employer_suta_rate(db, rate);
}

Status delete_employer_suta_rate(db::Database& db, std::int64_t id) {
  return suta_service::remove_employer_suta_rate(db, id);
}

Result<std::vector<std::string>> get_states_missing_suta_rate(db::Database& db,
                                                              std::int32_t tax_year) {
  return suta_service::query_states_missing_suta_rate(db, tax_year);
}

}  // namespace state_tax_commands

void register_state_tax_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::state;
  namespace sc = state_tax_commands;
  const auto db = state<db::Database>("db");

  table.add("import_default_state_tables", CommandKind::Sync, &sc::import_default_state_tables,
            db);
  table.add("get_state_suta_tables", CommandKind::Sync, &sc::get_state_suta_tables, db);
  table.add("get_active_state_suta", CommandKind::Sync, &sc::get_active_state_suta, db,
            arg<std::string>("stateCode"));
  table.add("save_state_suta_table", CommandKind::Sync, &sc::save_state_suta_table, db,
            arg<models::StateSutaTable>("table"));
  table.add("get_employer_suta_rates", CommandKind::Sync, &sc::get_employer_suta_rates, db);
  table.add("save_employer_suta_rate", CommandKind::Sync, &sc::save_employer_suta_rate, db,
            arg<models::EmployerSutaRate>("rate"));
  table.add("delete_employer_suta_rate", CommandKind::Sync, &sc::delete_employer_suta_rate, db,
            arg<std::int64_t>("id"));
  table.add("get_states_missing_suta_rate", CommandKind::Sync,
            &sc::get_states_missing_suta_rate, db, arg<std::int32_t>("taxYear"));
}

}  // namespace velquorn
