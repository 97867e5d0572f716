/*
 * Runs a real host over a fresh company database for each test and talks to it both ways: straight
 * through the database, and over the wire as a client would. A usual test adds users with
 * add_user, gets a device token from pair_machine, then passes that token to sign_in or
 * try_sign_in. Each of these opens its own WireClient to the port the running host reports. The
 * database handle is shared with the host's state, so rows added here are in the database the host
 * works on.
 */
#include "support/host_harness.h"

#include <csignal>

#include "boundary/wire.h"
#include "commands/hosting/hosting_commands.h"
#include "net/host_server.h"
#include "db/database.h"
#include "services/security/password_hash.h"

namespace velquorn::test {

// --- the hosted company -------------------------------------------------------------------------

namespace {
// Reports no LAN address and no adapters, so neither starting the host nor reading its status
// depends on the network of the machine running the tests.
const net::NetworkProbe kNoProbe{.lan_address = [] { return std::optional<std::string>(); },
                                 .adapters = [] { return std::vector<net::Adapter>(); }};
}

void HostedCompany::SetUp() {
  // A host that closes while a frame is still being written must not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  db = fresh_company(dir.path());
  state = std::make_shared<app::HostState>(db);
  company_dir = std::make_unique<app::CompanyDir>(app::CompanyDir{dir.path()});
  // Port 0 leaves the choice to the system, so tests running side by side do not collide; port()
  // reads the chosen number back from the status.
  auto started = hosting_commands::start_hosting(*company_dir, *state, db, 0, kNoProbe);
  // A fatal failure here makes GoogleTest skip the test's body, but TearDown still runs.
  ASSERT_TRUE(started) << started.error().to_string();
}

void HostedCompany::TearDown() { hosting_commands::end_hosting(*state); }

std::uint16_t HostedCompany::port() const {
  return hosting_commands::current_status(*state, kNoProbe)["port"].get<std::uint16_t>();
}

std::string HostedCompany::certificate() const {
  // Empty when nothing is being hosted.
  return state->with([](const auto& host) { return host ? host->certificate : std::string(); });
}

std::int64_t HostedCompany::add_user(const std::string& login, const std::string& display_name, bool admin,
                                     bool active, const std::vector<std::tuple<std::string, bool, bool>>& grants) {
  // Every user signs in with the same password and salt: the hash is made once per process, not
  // once per user, since Argon2 is made to be slow and the hosts' tests add many users.
  static const auto hash = [] {
    const password_hash::Salt salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return password_hash::hash("correct horse", salt);
  }();
  EXPECT_TRUE(hash);
  auto conn = db->lock();
  auto st = conn.prepare(
      "INSERT INTO users (login, display_name, password_hash, is_admin, is_active) VALUES (?1, ?2, ?3, ?4, ?5)");
  EXPECT_TRUE(st);
  st->bind_all(login, display_name, *hash, admin, active);
  EXPECT_TRUE(st->run());
  // Read before the grants go in, because it reports the connection's latest insert.
  const auto id = conn.last_insert_rowid();
  for (const auto& [area, read, write] : grants) {
    auto g = conn.prepare("INSERT INTO user_grants (user_id, area, can_read, can_write) VALUES (?1, ?2, ?3, ?4)");
    g->bind_all(id, area, read, write);
    EXPECT_TRUE(g->run());
  }
  return id;
}

std::string HostedCompany::proof_for(std::string_view code) const {
  // The code is normalised first and the proof also covers the host's certificate, so a proof made
  // for one host does not fit another with a different certificate.
  auto proof = boundary::wire::pairing_proof(boundary::wire::pairing_code_normalise(code), certificate());
  EXPECT_TRUE(proof);
  return proof ? *proof : std::string();
}

std::string HostedCompany::pair_machine(std::string_view source, std::string_view name) {
  // Each call opens a new offer, so a test can pair several machines one after another.
  auto code = hosting_commands::begin_pairing(*state);
  EXPECT_TRUE(code);
  WireClient client(port(), source);
  EXPECT_TRUE(client.handshake());
  client.send_json({{"pair", {{"device_name", name}, {"proof", proof_for(*code)}}}});
  const auto greeting = client.read_json();
  EXPECT_TRUE(greeting && greeting->contains("paired")) << (greeting ? greeting->dump() : "no greeting");
  // EXPECT_TRUE records a failure and carries on, so this return is what keeps a missing greeting
  // from being dereferenced below.
  if (!greeting || !greeting->contains("paired")) return {};
  return (*greeting)["paired"]["device_token"].get<std::string>();
}

json HostedCompany::try_sign_in(const std::string& token, const std::string& login, const std::string& password,
                                std::string_view source) {
  WireClient client(port(), source);
  // A failed handshake and a missing greeting both come back as JSON null; a refusal the host
  // sends comes back as its own JSON.
  if (!client.handshake()) return nullptr;
  client.send_json({{"hello", {{"device_token", token}, {"login", login}, {"password", password}}}});
  auto greeting = client.read_json();
  return greeting ? *greeting : json(nullptr);
}

std::unique_ptr<WireClient> HostedCompany::sign_in(const std::string& token, const std::string& login,
                                                   std::string_view source, const std::string& password) {
  auto client = std::make_unique<WireClient>(port(), source);
  EXPECT_TRUE(client->handshake());
  client->send_json({{"hello", {{"device_token", token}, {"login", login}, {"password", password}}}});
  const auto greeting = client->read_json();
  EXPECT_TRUE(greeting && greeting->contains("welcome")) << (greeting ? greeting->dump() : "no greeting");
  // Returned even when the checks above failed, so the pointer is never null but the client may
  // not be signed in.
  return client;
}

std::vector<std::string> HostedCompany::access_events() {
  std::vector<std::string> out;
  auto conn = db->lock();
  auto st = conn.prepare("SELECT event FROM access_log ORDER BY id");
  while (st && *st->step()) out.push_back(*st->get_text(0));
  return out;
}

}  // namespace velquorn::test
