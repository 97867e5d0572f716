/*
 * Registers the commands for state withholding tables, their brackets and SUTA rates, and adapts
 * the tax-table file readers to the command table. Most entries point straight at a service
 * function; the few functions defined here turn a command's raw arguments into what the import
 * service takes. Bringing in a file takes two calls: a parse command returns the parsed table
 * without touching the database, and import_state_tax_table takes such a table as its "parsed"
 * argument together with the database.
 */
#include "commands/payroll/state_tax_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/payroll/state_tax_defaults.h"
#include "services/payroll/state_tax_import.h"
#include "services/payroll/state_tax_service.h"
#include "services/payroll/suta_service.h"

namespace velquorn {

namespace state_tax_commands {

// --- withholding tables ---------------------------------------------------------------------------

// --- files --------------------------------------------------------------------------------------

Result<std::string> get_tax_table_template(std::string tax_type) {
  // The text is turned into a tax type first, and that type picks the template. The result is
  // built as a string of its own, as the reply must own its text.
  return std::string(
      state_tax_import::select_tax_table_template(models::parse_state_tax_type(tax_type)));
}

Result<models::ParsedTaxTableFile> parse_state_tax_excel_bytes(file_bytes::FileBytes file,
                                                               std::string state_code,
                                                               std::int32_t tax_year) {
  // The bytes arrive as a result that may already hold an error. It is passed on as this command's
  // own failure, and the test must stay ahead of the dereference below.
  if (!file.bytes) return fail(std::move(file.bytes.error()));
  // State and year come from the caller and are handed to the parser along with the bytes.
  return state_tax_import::parse_tax_table_spreadsheet(*file.bytes, state_code, tax_year);
}

// Same steps as the spreadsheet reader with a different extractor. The caller picks the reader by
// the command it calls; the bytes are not looked at here to tell one format from the other.
Result<models::ParsedTaxTableFile> parse_state_tax_pdf_bytes(file_bytes::FileBytes file,
                                                             std::string state_code,
                                                             std::int32_t tax_year) {
  if (!file.bytes) return fail(std::move(file.bytes.error()));
  return state_tax_import::extract_tax_table_from_pdf(*file.bytes, state_code, tax_year);
}

}  // namespace state_tax_commands

// Each entry ties a command name to its contract, its kind and a function, followed by that
// function's arguments in parameter order. The quoted names are what callers send, so renaming one
// changes the interface even though the code still compiles.
void register_state_tax_commands(app::CommandTable& table) {
  using namespace registering;
  namespace sc = state_tax_commands;
  const auto db = state<db::Database>("db");
  // This contract and the next are shared starting points. They are const, so a chained call such
  // as writes.record(...) yields a separate contract and leaves the shared one as it was for the
  // following entries.
  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};

  // The imports publish nothing: other clients see the tables on their next list.
  table.add("import_default_state_tables",
            writes.long_running().writes({.table = "state_tax_tables", .finish = Finish::none}),
            CommandKind::Sync,
            &state_tax_defaults::reapply_default_state_tables, db);
  table.add("get_state_suta_tables", app::Contract{Area::payroll, Effect::read}.unrouted(), CommandKind::Sync,
            &suta_service::query_state_suta_tables, db);
  table.add("get_active_state_suta", app::Contract{Area::payroll, Effect::read}.unrouted(), CommandKind::Sync,
            &suta_service::load_active_state_suta, db, arg<std::string>("stateCode"));
  table.add("save_state_suta_table",
            app::Contract{Area::payroll, Effect::write}.unrouted(),
            CommandKind::Sync,
            &suta_service::save_state_suta_table, db, arg<models::StateSutaTable>("table"));
  table.add("get_employer_suta_rates", {Area::payroll, Effect::read}, CommandKind::Sync,
            &suta_service::query_employer_suta_rates, db);
  // No id path is stated, unlike the delete below: an upsert may be creating the rate, so there
  // may be no id to point at.
  table.add("save_employer_suta_rate",
            writes.record("SutaRateArgs").writes({.table = "employer_suta_rates", .finish = Finish::write}),
            CommandKind::Sync,
            &suta_service::upsert_employer_suta_rate, db, arg<models::EmployerSutaRate>("rate"));
  // The path names a top-level argument here: {"id": 4} points at rate 4. The table update further
  // down has to reach one level deeper, with "table.id".
  table.add("delete_employer_suta_rate",
            writes.record("IdArgs").writes({.table = "employer_suta_rates", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Sync,
            &suta_service::remove_employer_suta_rate, db, arg<std::int64_t>("id"));
  // The year is bound as a 32-bit integer, as it is for the table lookups and the file readers.
  table.add("get_states_missing_suta_rate", reads.record("TaxYearArgs"), CommandKind::Sync,
            &suta_service::query_states_missing_suta_rate, db, arg<std::int32_t>("taxYear"));
  table.add("get_state_tax_tables", {Area::payroll, Effect::read}, CommandKind::Sync,
            &state_tax_service::query_state_tax_tables, db);
  // Looks up one table by state and year together; the active-table command that follows takes the
  // state alone.
  table.add("get_state_tax_table", app::Contract{Area::payroll, Effect::read}.unrouted(), CommandKind::Sync,
            &state_tax_service::load_state_tax_table, db, arg<std::string>("stateCode"),
            arg<std::int32_t>("taxYear"));
  table.add("get_active_state_tax_table",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Sync,
            &state_tax_service::load_active_state_tax_table, db, arg<std::string>("stateCode"));
  // States no id path, as a new table has no id before it is inserted.
  table.add("create_state_tax_table",
            writes.record("TableArgs").writes({.table = "state_tax_tables", .finish = Finish::write}),
            CommandKind::Sync,
            &state_tax_service::insert_state_tax_table, db, arg<models::StateTaxTable>("table"));
  // A table without an id changes nothing and is not finished: its own host steps say so.
  table.add("update_state_tax_table",
            writes.record("TableArgs").writes({.table = "state_tax_tables", .finish = Finish::write, .id_path = "table.id"}),
            CommandKind::Sync,
            &state_tax_service::modify_state_tax_table, db, arg<models::StateTaxTable>("table"));
  // Takes the bare id, so its path is "id", where the update takes a whole table and uses
  // "table.id".
  table.add("delete_state_tax_table",
            writes.record("IdArgs").writes({.table = "state_tax_tables", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Sync,
            &state_tax_service::remove_state_tax_table, db, arg<std::int64_t>("id"));
  table.add("get_states_with_tax_tables",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Sync,
            &state_tax_service::query_states_with_tax_tables, db);
  table.add("get_tax_years_for_state",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Sync,
            &state_tax_service::query_tax_years_for_state, db, arg<std::string>("stateCode"));
  // Brackets are reached through their table's id, not through state and year, so a caller needs
  // the table first.
  table.add("get_state_tax_brackets", reads.record("TableArgs"), CommandKind::Sync,
            &state_tax_service::load_state_tax_brackets, db, arg<std::int64_t>("tableId"));
  // The same lookup narrowed by filing status, which is passed to the service as plain text.
  table.add("get_state_tax_brackets_by_status",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Sync,
            &state_tax_service::load_state_tax_brackets_by_status, db, arg<std::int64_t>("tableId"),
            arg<std::string>("filingStatus"));
  // The brackets are sent as one list for one table, not one at a time, and the service function
  // replaces with that list. A caller should therefore send the full set, including the brackets
  // that have not changed.
  table.add("save_state_tax_brackets",
            app::Contract{Area::payroll, Effect::write}.unrouted(),
            CommandKind::Sync,
            &state_tax_service::replace_state_tax_brackets, db, arg<std::int64_t>("tableId"),
            arg<std::vector<models::StateTaxBracket>>("brackets"));

  // The readers use no database: a client machine of a hosted company runs them itself. They
  // run on the worker pool: an outside file may take its reader up to its deadline, and the calls
  // that run one at a time must not wait for it.
  table.add("get_tax_table_template", reads.record("TaxTypeArgs"), CommandKind::Sync,
            &sc::get_tax_table_template, arg<std::string>("taxType"));
  // Text files come as their content plus the file name, while the two byte readers below get no
  // name. None of the three takes db, which fits the local effect and the absence of an area in
  // their contracts.
  table.add("parse_state_tax_file", {Area::none, Effect::local}, CommandKind::Async,
            &state_tax_import::parse_tax_table_file, arg<LongText>("content"), arg<std::string>("filename"),
            arg<std::string>("stateCode"), arg<std::int32_t>("taxYear"));
  // The argument is sent as "bytesBase64" but reaches the function as FileBytes, so a failure to
  // obtain the bytes shows up inside that value and is reported by the function itself.
  table.add("parse_state_tax_excel_bytes", {Area::none, Effect::local}, CommandKind::Async,
            &sc::parse_state_tax_excel_bytes, arg<file_bytes::FileBytes>("bytesBase64"),
            arg<std::string>("stateCode"), arg<std::int32_t>("taxYear"));
  table.add("parse_state_tax_pdf_bytes", {Area::none, Effect::local}, CommandKind::Async,
            &sc::parse_state_tax_pdf_bytes, arg<file_bytes::FileBytes>("bytesBase64"),
            arg<std::string>("stateCode"), arg<std::int32_t>("taxYear"));
  // Takes the same type that the byte readers return, so a parsed file can be sent back as it
  // came. This is the step that writes, hence the write contract and the db argument that the
  // readers lack.
  table.add("import_state_tax_table",
            writes.record("ImportArgs").writes({.table = "state_tax_tables", .finish = Finish::none}),
            CommandKind::Sync,
            &state_tax_import::save_parsed_state_tax_table, db, arg<models::ParsedTaxTableFile>("parsed"));
}

}  // namespace velquorn
