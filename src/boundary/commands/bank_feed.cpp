// The bank feed through the host: the exchange runs outside the database lock under one deadline,
// and the stored access address is checked readable before it is used.
#include <optional>
#include <string>
#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/commands/outside_servers.h"
#include "boundary/news.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/banking/simplefin_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::boundary::commands::bank_feed {

namespace {

using outside::as_json;
using outside::run_outside_exchange;

// The key for the stored access address, refused while the host cannot read it.
std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> simplefin_readable(db::Database& db) {
  // A connection that fails to load is answered as a service error, and one whose address cannot
  // be read is refused in its turn. Callers open the exchange only with the key this returns, so
  // either failure ends the request before the outside server is contacted.
  auto connection = simplefin_service::load_simplefin_connection(db);
  if (!connection) return std::unexpected(service_error(connection.error()));
  return outside::require_secret_readable(connection->access_url, "SimpleFIN connection");
}

BoundaryResult sync(RemoteSession& session, std::optional<std::int64_t> bank_account_id) {
  db::Database& db = *session.database;
  auto key = simplefin_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  // The callback holds db, key and bank_account_id by reference, so the exchange must be done with
  // it before this function returns. The double dereference goes through the expected, then the
  // unique_ptr.
  auto result = run_outside_exchange("SimpleFIN", [&](https_client::Transport& t) {
    return as_json(simplefin_service::run_simplefin_sync(db, **key, t, bank_account_id));
  });
  if (!result) return result;
  // Reached only after a successful sync. Syncing account 7 publishes bank_accounts row 7; syncing
  // with no account given publishes bank_transactions with id 0.
  if (bank_account_id)
    news::publish_row_changed(*session.host, "bank_accounts", *bank_account_id);
  else
    news::publish_row_changed(*session.host, "bank_transactions", 0);
  return result;
}

}  // namespace

BoundaryResult simplefin_claim_token(RemoteSession& session, json given) {
  auto a = read_declared_args("simplefin_claim_token", given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::string token = (*a)["setup_token"].get<std::string>();
  db::Database& db = *session.database;
  // Claiming uses no stored access address, so this asks for an unlocked host instead of going
  // through simplefin_readable.
  auto key = require_host_unlocked(db, "SimpleFIN connection");
  if (!key) return std::unexpected(std::move(key.error()));
  // The return type is spelled out because the body returns both a failure and a json, and a
  // lambda deduces only one type. Success carries no value, so the reply is null.
  return run_outside_exchange("SimpleFIN", [&](https_client::Transport& t) -> Result<json> {
    if (auto claimed = simplefin_service::claim_setup_token(db, **key, t, token); !claimed)
      return fail(std::move(claimed.error()));
    return json(nullptr);
  });
}

BoundaryResult simplefin_get_accounts(RemoteSession& session, json) {
  db::Database& db = *session.database;
  auto key = simplefin_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  return run_outside_exchange("SimpleFIN", [&](https_client::Transport& t) {
    return as_json(simplefin_service::fetch_simplefin_accounts(db, **key, t));
  });
}

BoundaryResult simplefin_sync(RemoteSession& session, json) { return sync(session, std::nullopt); }

BoundaryResult simplefin_sync_account(RemoteSession& session, json given) {
  auto a = read_declared_args("simplefin_sync_account", given);
  if (!a) return std::unexpected(std::move(a.error()));
  // Passing an id sets the optional, which also selects the bank_accounts notice in sync.
  return sync(session, (*a)["bank_account_id"].get<std::int64_t>());
}

}  // namespace velquorn::boundary::commands::bank_feed
