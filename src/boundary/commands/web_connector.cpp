// The Web Connector's connections through the host: a connector's password is stored only while
// the host can encrypt it.
#include <optional>
#include <string>
#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/commands/outside_servers.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "common/text.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"
#include "services/web_connector/qbwc_connection_service.h"

namespace velquorn::boundary::commands::web_connector {

// The unlock check comes before the service call, so a locked host refuses the request with
// nothing saved. The key it yields is the one handed to the service along with the password.
BoundaryResult add_qbwc_connection(RemoteSession& session, json given) {
  auto a = read_declared_args("add_qbwc_connection", given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  auto key = require_host_unlocked(db, "connector's password");
  if (!key) return std::unexpected(std::move(key.error()));
  auto saved = qbwc::save_qbwc_connection(db, **key, (*a)["content"].get<std::string>(),
                                          (*a)["password"].get<std::string>());
  if (!saved) return std::unexpected(service_error(saved.error()));
  return json(*saved);
}

BoundaryResult update_qbwc_connection(RemoteSession& session, json given) {
  auto a = read_declared_args("update_qbwc_connection", given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  std::optional<std::string> password;
  // A password that is null or only white space counts as not given. Trimming serves the test
  // alone: "   " leaves `password` empty, while " ab " is passed on with its spaces.
  if (const json& p = (*a)["password"]; p.is_string() && !unicode::trim_white_space(p.get<std::string>()).empty())
    password = p.get<std::string>();
  std::unique_ptr<security::SessionKey> key;
  // Only a new password requires the host to be unlocked. A change to the interval or the active
  // flag takes the thread's session key without that check, so it is not refused here for a locked
  // host.
  if (password) {
    auto unlocked = require_host_unlocked(db, "connector's password");
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    key = std::move(*unlocked);
  } else {
    key = credential_service::session_key_for_thread();
  }
  std::optional<std::int32_t> minutes;
  // Anything but a JSON integer leaves the interval unset: 15 is passed on, while null or 15.0 is
  // not.
  if (const json& m = (*a)["run_every_minutes"]; m.is_number_integer()) minutes = m.get<std::int32_t>();
  auto saved = qbwc::update_qbwc_connection_settings(db, *key, (*a)["id"].get<std::int64_t>(), password, minutes,
                                                     (*a)["is_active"].get<bool>());
  if (!saved) return std::unexpected(service_error(saved.error()));
  return json(*saved);
}

}  // namespace velquorn::boundary::commands::web_connector
