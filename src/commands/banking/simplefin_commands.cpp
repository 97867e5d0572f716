/*
 * Registers the bank feed's commands and supplies the network transport for those that need one.
 * Four handlers each create a curl transport for a single call and hand it to the service together
 * with the database and the session key. The connection and mapping commands need neither
 * transport nor key and go to the service directly. Syncing everything and syncing one account
 * share a single service function, told apart by an optional account id.
 */
#include "commands/banking/simplefin_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/https_client.h"
#include "db/database.h"
#include "models/banking/simplefin.h"
#include "services/banking/simplefin_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace {

using models::SimplefinAccountMapping;

// The setup token comes from the page and is passed on with the session key; the handler itself
// neither stores nor inspects it.
Status simplefin_claim_token(db::Database& db, const security::SessionKey& key,
                             std::string setup_token) {
  // Lives on the stack for this one call, so no connection state is shared between commands. The
  // service gets it as an argument and must be done with it when it returns.
  https_client::CurlTransport transport;
  return simplefin_service::claim_setup_token(db, key, transport, setup_token);
}

Result<std::vector<models::SimplefinAccountSummary>> simplefin_get_accounts(
    db::Database& db, const security::SessionKey& key) {
  https_client::CurlTransport transport;
  return simplefin_service::fetch_simplefin_accounts(db, key, transport);
}

Result<models::SimplefinSyncResult> simplefin_sync(db::Database& db,
                                                   const security::SessionKey& key) {
  https_client::CurlTransport transport;
  // The nullopt means the sync is not narrowed to one bank account.
  return simplefin_service::run_simplefin_sync(db, key, transport, std::nullopt);
}

Result<models::SimplefinSyncResult> simplefin_sync_account(db::Database& db,
                                                           const security::SessionKey& key,
                                                           std::int64_t bank_account_id) {
  https_client::CurlTransport transport;
  // The same sync as above, with the id filling the optional, so a change to the service function
  // affects both commands.
  return simplefin_service::run_simplefin_sync(db, key, transport, bank_account_id);
}

}  // namespace

void register_simplefin_commands(app::CommandTable& table) {
  using namespace registering;
  const auto db = state<db::Database>("db");
  // Bound only to the commands whose handlers open a transport; the others are registered without
  // it.
  const auto key = state<security::SessionKey>("sessionKey");

  table.add("get_simplefin_connection", {Area::banking, Effect::read}, CommandKind::Async,
            &simplefin_service::connection_for_page, db);
  // The one command here marked admin.
  table.add("simplefin_claim_token", app::Contract{Area::banking, Effect::write}.admin().record("TokenArgs"), CommandKind::Async,
            &simplefin_claim_token, db, key, arg<std::string>("setupToken"));
  // Clears through the service with the database alone: no key and no transport are passed, so
  // nothing is sent from here.
  table.add("simplefin_disconnect", app::Contract{Area::banking, Effect::write}.writes({.table = "simplefin_connection", .finish = Finish::none}), CommandKind::Async,
            &simplefin_service::clear_simplefin_connection, db);
  table.add("get_simplefin_mappings", {Area::banking, Effect::read}, CommandKind::Async,
            &simplefin_service::query_simplefin_mappings, db);
  // The dotted path reads the bank account's id from inside the mapping argument: "mapping" is the
  // argument's name and bank_account_id the field. Renaming either one breaks the link to the
  // parent account.
  table.add("create_simplefin_mapping", app::Contract{Area::banking, Effect::write}.record("MappingArgs").writes({.table = "simplefin_account_mappings", .finish = Finish::none, .parent = {.table = "bank_accounts", .id_path = "mapping.bank_account_id"}}), CommandKind::Async,
            &simplefin_service::insert_simplefin_mapping_row, db, arg<SimplefinAccountMapping>("mapping"));
  table.add("update_simplefin_mapping", app::Contract{Area::banking, Effect::write}.record("MappingArgs").writes({.table = "simplefin_account_mappings", .finish = Finish::none, .parent = {.table = "bank_accounts", .id_path = "mapping.bank_account_id"}}), CommandKind::Async,
            &simplefin_service::update_simplefin_mapping_row, db, arg<SimplefinAccountMapping>("mapping"));
  // Only the mapping's id is sent, so there is no account id in the call for a parent path to
  // point at.
  table.add("delete_simplefin_mapping", app::Contract{Area::banking, Effect::write}.record("IdArgs").writes({.table = "simplefin_account_mappings", .finish = Finish::none}), CommandKind::Async,
            &simplefin_service::delete_simplefin_mapping_row, db, arg<std::int64_t>("id"));
  table.add("simplefin_get_accounts", {Area::banking, Effect::read}, CommandKind::Async,
            &simplefin_get_accounts, db, key);
  // Marked long_running, as is the single-account sync below, because both go through the network
  // transport within the call.
  table.add("simplefin_sync",
            app::Contract{Area::banking, Effect::write}.long_running(),
            CommandKind::Async, &simplefin_sync,
            db, key);
  table.add("simplefin_sync_account",
            app::Contract{Area::banking, Effect::write}.long_running().record("BankAccountArgs"),
            CommandKind::Async,
            &simplefin_sync_account, db, key, arg<std::int64_t>("bankAccountId"));
}

}  // namespace velquorn
