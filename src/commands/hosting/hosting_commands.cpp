/*
 * Starts, reports and ends the hosting of the open company, and opens or cancels the offer by
 * which a device pairs with it. The running host is one shared object in a slot of the host state:
 * starting fills the slot, ending empties it, and the other calls read it under the state's lock,
 * where null means not hosting. Pairing needs a running host, because its proof is bound to that
 * host's certificate and its offer lies in a holder shared with the listener. The thin functions
 * at the end fit these calls to the command table.
 */
#include "commands/hosting/hosting_commands.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <utility>

#include "app/command_table.h"
#include "boundary/company_host_records.h"
#include "boundary/maintenance.h"
#include "boundary/wire.h"
#include "commands/registering.h"
#include "db/database.h"
#include "net/host_identity.h"
#include "net/host_server.h"

namespace velquorn {

namespace hosting_commands {

namespace {

using RunningHost = boundary::RunningHost;

// Hands out a share of the host, not a bare pointer, so the object outlives the lock and stays
// valid for the caller even if hosting ends meanwhile.
std::shared_ptr<RunningHost> running(app::HostState& state) {
  return state.with([](const std::shared_ptr<RunningHost>& host) { return host; });
}

models::HostingStatus status_of(const RunningHost* host, const net::NetworkProbe& probe) {
  models::HostingStatus out;
  out.hosting = host != nullptr;
  if (!host) return out;
  out.port = host->port;
  out.address = probe.lan_address ? probe.lan_address() : std::nullopt;
  out.fingerprint = host->fingerprint;
  out.tailscale_address = probe.adapters ? net::find_overlay_address(probe.adapters()) : std::nullopt;
  // The holder's name is returned by value, so nothing refers to the maintenance state once the
  // callback has ended.
  if (host->records)
    out.maintenance_holder =
        host->records->with_maintenance([](const boundary::MaintenanceState& m) -> std::optional<std::string> {
          if (!m.holder) return std::nullopt;
          return m.holder->display_name;
        });
  return out;
}

AppError plain(std::string text) { return AppError::other(std::move(text)); }

}  // namespace

// The status is built inside the state's lock, so the host cannot be taken out of its slot halfway
// through.
models::HostingStatus hosting_status(app::HostState& state, const net::NetworkProbe& probe) {
  return state.with([&](const std::shared_ptr<RunningHost>& host) { return status_of(host.get(), probe); });
}

json current_status(app::HostState& state, const net::NetworkProbe& probe) {
  return hosting_status(state, probe);
}

Result<models::HostingStatus> start_host(const app::CompanyDir& dir, app::HostState& state,
                                         std::shared_ptr<db::Database> db, std::optional<std::uint16_t> port,
                                         const net::NetworkProbe& probe) {
  // A second start is no error and does not move the host: with one running on 46600, a request
  // for 50000 is answered with the status showing 46600.
  if (running(state)) return hosting_status(state, probe);
  auto identity = net::identity::load_or_create_host_identity(dir.path);
  if (!identity) return fail(plain(identity.error()));
  auto tls = net::make_tls_config(*identity);
  if (!tls) return fail(plain(tls.error()));

  auto host = std::make_shared<RunningHost>();
  host->fingerprint = net::identity::certificate_fingerprint(identity->certificate);
  host->certificate = identity->certificate;
  host->pairing = std::make_shared<net::PairingHolder>();
  // The path is read before `db` is moved into the shared parts below; after that move the pointer
  // is empty.
  host->records = boundary::host_records_for(db->path());
  // The pairing holder and the records are the same objects in the host and in the listener's
  // share, which is how an offer made later by `begin_pairing` reaches the sessions.
  net::HostShared shared{.db = std::move(db),
                         .records = host->records,
                         .certificate = identity->certificate,
                         .pairing = host->pairing,
                         .throttle = std::make_shared<net::SignInThrottle>(),
                         .host_key = state.host_key,
                         .after_request = state.make_after_request ? state.make_after_request() : nullptr};
  auto listener = net::start_listener(std::move(shared), std::move(*tls), {.port = port.value_or(kDefaultPort)});
  if (!listener) return fail(plain(listener.error()));
  // The port is taken from the listener itself, not from the request, and must be read before the
  // listener is moved into the host.
  host->port = (*listener)->port();
  host->listener = std::move(*listener);
  // The host enters the state only after every step that can fail, so a failed start leaves the
  // state as not hosting.
  state.set(std::move(host));
  return hosting_status(state, probe);
}

Result<json> start_hosting(const app::CompanyDir& dir, app::HostState& state, std::shared_ptr<db::Database> db,
                           std::optional<std::uint16_t> port, const net::NetworkProbe& probe) {
  auto started = start_host(dir, state, std::move(db), port, probe);
  if (!started) return fail(started.error());
  return json(*started);
}

models::HostingStatus stop_host(app::HostState& state, const net::NetworkProbe& probe) {
  end_hosting(state);
  return hosting_status(state, probe);
}

json stop_hosting(app::HostState& state, const net::NetworkProbe& probe) { return stop_host(state, probe); }

void end_hosting(app::HostState& state) {
  // The exchange takes the host and empties the slot in one step under the lock, so of two callers
  // ending at once only one receives the host and stops it; the other finds null.
  auto host = state.with([](std::shared_ptr<RunningHost>& slot) { return std::exchange(slot, nullptr); });
  // Joined outside the state's lock: the status can be asked while the sessions wind down.
  if (host && host->listener) host->listener->stop();
}

Result<std::string> begin_pairing(app::HostState& state) {
  auto host = running(state);
  if (!host) return fail(plain("Start hosting before pairing a device."));
  std::array<std::uint32_t, 3> draws{};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(draws.data()), sizeof draws) != 1)
    return fail(plain("The secure random source failed."));
  // Each draw gives one group of three digits, padded with zeros: draws of 5123, 2000045 and 999
  // become "123 045 999".
  const std::string shown = fmt::format("{:03} {:03} {:03}", draws[0] % 1000, draws[1] % 1000, draws[2] % 1000);
  // The proof and the stored offer use the normalised code, while the caller gets the spaced form
  // to show.
  const std::string code = boundary::wire::pairing_code_normalise(shown);
  // The proof is slow to work out by design; it is done here, once, so that no attempt holds the
  // pairing lock while it runs.
  auto proof = boundary::wire::pairing_proof(code, host->certificate);
  if (!proof) return fail(plain(proof.error()));
  // The lifetime starts after the slow proof is done, so that work takes nothing from it, and it
  // runs on the steady clock, which a change of the machine's time does not affect.
  net::PendingPairing offer{.code = code,
                            .expected_proof = std::move(*proof),
                            .expires_at = clock::steady_now() + net::kPairingLifetime,
                            .tries_left = net::kPairingTries};
  // A new offer replaces the one before it, so at most one code is open at a time.
  host->pairing->with([&](std::optional<net::PendingPairing>& slot) { slot = std::move(offer); });
  return shown;
}

void cancel_pairing(app::HostState& state) {
  if (auto host = running(state)) host->pairing->with([](std::optional<net::PendingPairing>& slot) { slot.reset(); });
}

models::HostingStatus reopen_books(app::HostState& state, const net::NetworkProbe& probe) {
  // This works from the open company's path and not from the running host, so maintenance can be
  // ended while hosting is off; without an open company only the status is answered.
  if (state.company) boundary::maintenance::reopen(*boundary::host_records_for(state.company->path()));
  return hosting_status(state, probe);
}

json reopen_hosted_books(app::HostState& state, const net::NetworkProbe& probe) { return reopen_books(state, probe); }

}  // namespace hosting_commands

namespace {

// Hosting shares ownership of the open company's database, so its absence is refused here, before
// `start_host` reads the path through the pointer.
Result<models::HostingStatus> start_hosting_command(const app::CompanyDir& dir, app::HostState& state,
                                                    std::optional<std::uint16_t> port) {
  if (!state.company) return fail(AppError::other("No company is open."));
  return hosting_commands::start_host(dir, state, state.company, port);
}

// These look at the machine's own network; only a test hands the host functions another probe.
models::HostingStatus stop_hosting_command(app::HostState& state) { return hosting_commands::stop_host(state); }
models::HostingStatus hosting_status_command(app::HostState& state) {
  return hosting_commands::hosting_status(state);
}
// Cancelling has no result of its own and succeeds even when nothing is hosted or offered.
Status cancel_pairing_command(app::HostState& state) {
  hosting_commands::cancel_pairing(state);
  return {};
}
models::HostingStatus reopen_hosted_books_command(app::HostState& state) {
  return hosting_commands::reopen_books(state);
}

}  // namespace

void register_hosting_commands(app::CommandTable& table) {
  using namespace registering;
  const auto host_state = state<app::HostState>("state");
  table.add("start_hosting",
            app::Contract{Area::none, Effect::local}.refused_in_copy(),
            CommandKind::Sync, &start_hosting_command,
            state<app::CompanyDir>("dataDir"), host_state, opt<std::uint16_t>("port"));
  table.add("stop_hosting",
            {Area::none, Effect::local},
            CommandKind::Sync, &stop_hosting_command, host_state);
  table.add("hosting_status",
            {Area::none, Effect::local},
            CommandKind::Sync, &hosting_status_command, host_state);
  table.add("begin_pairing",
            {Area::none, Effect::local},
            CommandKind::Sync, &hosting_commands::begin_pairing, host_state);
  table.add("cancel_pairing",
            {Area::none, Effect::local},
            CommandKind::Sync, &cancel_pairing_command, host_state);
  table.add("reopen_hosted_books",
            {Area::none, Effect::local},
            CommandKind::Sync, &reopen_hosted_books_command,
            host_state);
}

}  // namespace velquorn
