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
