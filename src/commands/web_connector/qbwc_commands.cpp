/*
 * Registers the commands that read a connection file, manage the stored connections and run them.
 * Most rows point straight at a service function, but the two run commands go through small
 * wrappers that supply the HTTP transport, which is neither shared state nor an argument of the
 * call. The database and the session key come from shared state, and the key is bound only where
 * the target function takes it. All rows are registered as Async.
 */
#include "commands/web_connector/qbwc_commands.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/web_connector/qbwc_connection_service.h"
#include "services/web_connector/qbwc_file.h"
#include "services/web_connector/qbwc_run_service.h"
#include "services/web_connector/qbwc_soap.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace {

Result<qbwc::QbwcRunResult> run_qbwc_connection(db::Database& db,
                                                  const security::SessionKey& key,
                                                  std::int64_t id) {
  // The transport lives on this call's stack, so runs share no transport object, and it is gone
  // once the result is returned.
  qbwc::HttpSoapTransport transport;
  return qbwc::run_connection(transport, db, key, id);
}

// One transport serves the whole batch, and the service's result, error included, is passed back
// unchanged.
Result<std::vector<std::pair<std::int64_t, qbwc::QbwcRunResult>>> run_due_qbwc_connections(
    db::Database& db, const security::SessionKey& key) {
  qbwc::HttpSoapTransport transport;
  return qbwc::run_due_connections(transport, db, key);
}

}  // namespace

void register_qbwc_commands(app::CommandTable& table) {
  using namespace registering;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");

  // Neither the database nor the key is bound, so parsing works from the given text alone, and the
  // effect is declared local rather than read or write.
  table.add("read_qwc_file", {Area::none, Effect::local}, CommandKind::Async, &qbwc::parse_qwc_file,
            arg<LongText>("content"));
  table.add("list_qbwc_connections", app::Contract{Area::none, Effect::read}.admin(), CommandKind::Async,
            &qbwc::load_qbwc_connections, db);
  table.add("add_qbwc_connection", app::Contract{Area::none, Effect::write}.admin().record("AddQbwcArgs"),
            CommandKind::Async,
            &qbwc::save_qbwc_connection, db, key, arg<LongText>("content"),
            arg<std::string>("password"));
  // The password and the interval are bound with opt and the id and isActive with arg, so a caller
  // has to state isActive even when changing something else. The name given to whole_32 must match
  // the argument bound as int32 below.
  table.add("update_qbwc_connection",
            app::Contract{Area::none, Effect::write}.admin().record("UpdateQbwcArgs").whole_32("runEveryMinutes"),
            CommandKind::Async,
            &qbwc::update_qbwc_connection_settings, db, key, arg<std::int64_t>("id"),
            opt<std::string>("password"), opt<std::int32_t>("runEveryMinutes"),
            arg<bool>("isActive"));
  table.add("delete_qbwc_connection", app::Contract{Area::none, Effect::write}.admin().record("IdArgs").writes({.table = "qbwc_connections", .finish = Finish::none}), CommandKind::Async,
            &qbwc::delete_qbwc_connection_row, db, arg<std::int64_t>("id"));
  table.add("run_qbwc_connection", app::Contract{Area::none, Effect::write}.unrouted(), CommandKind::Async,
            &run_qbwc_connection, db, key, arg<std::int64_t>("id"));
  // Takes nothing from the call: both of its parameters come from shared state.
  table.add("run_due_qbwc_connections",
            app::Contract{Area::none, Effect::write}.unrouted(),
            CommandKind::Async,
            &run_due_qbwc_connections, db, key);
}

}  // namespace velquorn
