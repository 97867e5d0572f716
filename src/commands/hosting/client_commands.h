#pragma once
// The commands that make this machine a client of a company hosted on another machine: pairing,
// signing in, forwarding the page's requests, and the small commands around the connection and the
// stored pairing. None of them touches the company open here, but pairing and signing in keep the
// device token under its encryption while that is on (as the company's other secrets are kept).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "common/json_text.h"
#include "models/hosting/hosting.h"

namespace velquorn {

namespace app {
class CommandTable;
struct ClientState;
struct DataRoot;
}  // namespace app

namespace db {
class Database;
}
namespace security {
struct SessionKey;
}

namespace client_commands {

inline constexpr std::string_view kPairNeedsPassword =
    "Enter this company's encryption password before pairing: with encryption on, the pairing is "
    "kept encrypted under it.";

// The pairing, the sign-in and the paired host as the commands answer them; the `client_…`
// functions answer the same as JSON.
Result<models::HostProfileView> pair_with_host(app::DataRoot& root, db::Database& db, security::SessionKey& key,
                                               std::string address, std::string code, std::string device_name);
Result<models::ClientSignedIn> sign_in_at_host(app::DataRoot& root, app::ClientState& state, db::Database& db,
                                               security::SessionKey& key, std::string login, std::string password);
Result<std::optional<models::HostProfileView>> paired_host(app::DataRoot& root);
Result<json> client_pair(app::DataRoot& root, db::Database& db, security::SessionKey& key,
                         std::string address, std::string code, std::string device_name);
Result<json> client_sign_in(app::DataRoot& root, app::ClientState& state, db::Database& db,
                            security::SessionKey& key, std::string login, std::string password);
Result<json> client_profile(app::DataRoot& root);
// The host's answer as the page receives it ({"ok": …} or {"err": …}), as text: a long one
// arrives in pieces and leaves through the caller's reply outlet as it comes.
Result<JsonText> remote_invoke(app::ClientState& state, std::string command, std::optional<json> args);
Status client_forget(app::DataRoot& root, app::ClientState& state);
Status client_disconnect(app::ClientState& state);
Result<json> client_status(app::DataRoot& root, app::ClientState& state);

}  // namespace client_commands

void register_client_commands(app::CommandTable& table);

}  // namespace velquorn
