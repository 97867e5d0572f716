#pragma once
// The host's switch, as the hosting screen calls it: start and stop hosting the open company,
// the status that says where other machines can reach it, and the pairing offer.
#include <cstdint>
#include <optional>
#include <string>

#include "app/shared_state.h"
#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/hosting/hosting.h"
#include "net/host_addresses.h"

namespace velquorn {

void register_hosting_commands(app::CommandTable& table);

namespace hosting_commands {

inline constexpr std::uint16_t kDefaultPort = 46600;

// `hosting`, `port`, `address`, `fingerprint`, `tailscale_address` and `maintenance_holder`, in
// that order; all but the first null while not hosting.
models::HostingStatus hosting_status(app::HostState& state, const net::NetworkProbe& probe = {});
// The same as its JSON.
json current_status(app::HostState& state, const net::NetworkProbe& probe = {});

// Starts hosting the company of `db` (whose folder keeps the identity files) on `port`, or
// reports the host already running; `start_hosting` answers the status as its JSON.
Result<models::HostingStatus> start_host(const app::CompanyDir& dir, app::HostState& state,
                                         std::shared_ptr<db::Database> db, std::optional<std::uint16_t> port,
                                         const net::NetworkProbe& probe = {});
Result<json> start_hosting(const app::CompanyDir& dir, app::HostState& state,
                           std::shared_ptr<db::Database> db, std::optional<std::uint16_t> port,
                           const net::NetworkProbe& probe = {});
// Ends hosting: every session is closed and every thread of the host joined before it replies.
models::HostingStatus stop_host(app::HostState& state, const net::NetworkProbe& probe = {});
json stop_hosting(app::HostState& state, const net::NetworkProbe& probe = {});
// Stops the host at the program's end or before the company changes; nothing when not hosting.
void end_hosting(app::HostState& state);

// Opens a pairing offer and answers its code as shown ("123 045 999").
Result<std::string> begin_pairing(app::HostState& state);
void cancel_pairing(app::HostState& state);

// Turns maintenance mode off from the host's own desktop, whoever holds it (a holder who left
// keeps the books closed otherwise), and reports the status; `reopen_hosted_books` answers it as
// its JSON.
models::HostingStatus reopen_books(app::HostState& state, const net::NetworkProbe& probe = {});
json reopen_hosted_books(app::HostState& state, const net::NetworkProbe& probe = {});

}  // namespace hosting_commands
}  // namespace velquorn
