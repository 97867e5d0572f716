#pragma once
// The commands that make this machine a client of a company hosted on another machine: pairing,
// signing in, forwarding the page's requests, and the small commands around the connection and the
// stored pairing. None of them touches the company open here.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"

namespace velquorn {

namespace app {
class CommandTable;
struct ClientState;
struct DataRoot;
}  // namespace app

namespace client_commands {

Result<json> client_pair(app::DataRoot& root, std::string address, std::string code, std::string device_name);
Result<json> client_sign_in(app::DataRoot& root, app::ClientState& state, std::string login, std::string password);
Result<json> client_profile(app::DataRoot& root);
Result<json> remote_invoke(app::ClientState& state, std::string command, std::optional<json> args);
Status client_forget(app::DataRoot& root, app::ClientState& state);
Status client_disconnect(app::ClientState& state);
Result<json> client_status(app::DataRoot& root, app::ClientState& state);

}  // namespace client_commands

void register_client_commands(app::CommandTable& table);

}  // namespace velquorn
