// This machine as a client of the real host, running in process over a test company on loopback
// with real sockets and TLS: pairing and signing in through the client's commands, requests on both
// connections, a host rebuilt with new certificate files, the host's sign-in hold-back, and a
// machine or a user turned away in the middle of a session. What the scripted fake proves about the
// client alone is left to the fake's tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/shared_state.h"
#include "boundary/wire.h"
#include "commands/hosting/client_commands.h"
#include "commands/hosting/company_user_commands.h"
#include "commands/hosting/hosting_commands.h"
#include "commands/hosting/paired_device_commands.h"
#include "db/database.h"
#include "net/client_connection.h"
#include "net/client_profile.h"
#include "net/client_session.h"
#include "net/host_identity.h"
#include "net/host_session.h"
#include "services/security/session_secrets.h"
#include "support/company_fixture.h"
#include "support/host_harness.h"
#include "support/test_clock.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;
namespace cc = client_commands;
namespace client = net::client;
namespace refusal = boundary::wire::refusal;
using namespace std::chrono_literals;

constexpr const char* kPassword = "correct horse";  // every user the fixture adds has it

class ClientOfRealHost : public HostedCompany {
 protected:
  void TearDown() override {
    client::set_lookup(nullptr);
    cc::client_disconnect(client_state);
    HostedCompany::TearDown();
  }

  // Opens an offer on the host and pairs this machine with it through `client_pair`.
  Result<json> pair_here(const std::string& address) {
    auto code = hosting_commands::begin_pairing(*state);
    EXPECT_TRUE(code);
    return cc::client_pair(root, *client_company, client_key, address, code ? *code : std::string(), "Front desk");
  }
  void pair_here() {
    auto paired = pair_here("127.0.0.1:" + std::to_string(port()));
    ASSERT_TRUE(paired) << paired.error().message;
  }
  std::string fingerprint() const { return net::identity::certificate_fingerprint(certificate()); }
  std::string sign_in_error(const std::string& login, const std::string& password) {
    auto r = cc::client_sign_in(root, client_state, *client_company, client_key, login, password);
    return r ? std::string("(signed in)") : r.error().message;
  }
  json invoke(const std::string& command, json args = json::object()) {
    auto r = cc::remote_invoke(client_state, command, std::move(args));
    return r ? json::parse(r->text) : json(r.error().message);
  }
  long events(const std::string& event) {
    const auto all = access_events();
    return std::count(all.begin(), all.end(), event);
  }

  TempDir client_dir;
  app::DataRoot root{client_dir.path()};
  app::ClientState client_state;
  // The company open on the client machine.
  TempDir client_company_dir;
  std::unique_ptr<db::Database> client_company = fresh_company(client_company_dir.path());
  security::SessionKey client_key;
};

json error(const std::string& code, const std::string& message) {
  return json{{"err", {{"code", code}, {"message", message}}}};
}

TEST_F(ClientOfRealHost, PairsSignsInAndCarriesRequestsOnBothConnections) {
  add_user("anna", "Anna Berg", false, true, {{"sales", true, true}});
  // The address as typed carries no port, so the default one is looked up; the host listens on
  // a port of the system's choosing, where the lookup leads.
  client::set_lookup([&](std::string_view name, std::string_view service)
                         -> std::expected<std::vector<client::ResolvedAddress>, std::string> {
    if (name != "office-pc" || service != "46600") return std::unexpected(std::string("unexpected lookup"));
    return std::vector<client::ResolvedAddress>{{"127.0.0.1", port()}};
  });
  const auto paired = pair_here("  office-pc \t");
  ASSERT_TRUE(paired) << paired.error().message;
  const json view = {{"address", "office-pc:46600"}, {"fingerprint", fingerprint()}, {"last_login", ""}};
  EXPECT_EQ(*paired, view);
  EXPECT_EQ(*cc::client_profile(root), view);
  const auto devices = paired_device_commands::list_paired_devices(*db);
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ(devices->front().device_name, "Front desk");

  const auto signed_in = cc::client_sign_in(root, client_state, *client_company, client_key, " anna ", kPassword);
  ASSERT_TRUE(signed_in) << signed_in.error().message;
  EXPECT_EQ(*signed_in, (json{{"display_name", "Anna Berg"}, {"address", "office-pc:46600"}}));
  EXPECT_EQ(net::load_host_profile(root.path)->last_login, " anna ");
  EXPECT_EQ(events("signed_in"), 2);  // the main connection and the light one

  // `describe` and the leases travel on the light connection, the rest on the main one; each
  // numbers its requests from 1, and the host answers each by its number.
  EXPECT_EQ(invoke("describe"), (json{{"ok", {{"display_name", "Anna Berg"}, {"maintenance_holder", nullptr}}}}));
  EXPECT_TRUE(invoke("get_company_settings").contains("ok"));
  EXPECT_EQ(invoke("create_user", {{"login", "x"}})["err"]["code"], "not_permitted");

  // Bob, on a machine of his own, and Anna contend for one customer through the host's leases.
  add_user("bob", "Bob Hale", false, true, {{"sales", true, true}});
  auto bob = sign_in(pair_machine("127.0.0.2", "Back office"), "bob", "127.0.0.2");
  std::int64_t customer = 0;
  {
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("INSERT INTO customers (company_name) VALUES ('Contended')"));
    customer = conn.last_insert_rowid();
  }
  const json record = {{"table", "customers"}, {"id", customer}};
  auto bob_calls = [&, id = std::uint64_t{0}](const char* command) mutable {
    auto reply = bob->call(command, record, ++id);
    return reply ? *reply : json(nullptr);
  };
  ASSERT_TRUE(bob_calls("acquire_lease").contains("ok"));
  // The host's details of the holder stay behind.
  EXPECT_EQ(invoke("acquire_lease", record), error("record_busy", "Bob Hale is editing this record."));
  ASSERT_TRUE(bob_calls("release_lease").contains("ok"));
  EXPECT_EQ(invoke("acquire_lease", record), (json{{"ok", {{"ttl_seconds", 60}}}}));
  EXPECT_EQ(invoke("renew_lease", record), (json{{"ok", {{"ttl_seconds", 60}}}}));
  EXPECT_EQ(bob_calls("acquire_lease")["err"]["message"], "Anna Berg is editing this record.");
  EXPECT_EQ(invoke("release_lease", record), (json{{"ok", nullptr}}));
  EXPECT_TRUE(bob_calls("acquire_lease").contains("ok"));
}

TEST_F(ClientOfRealHost, AHostWithNewCertificateFilesIsToldNothingUntilPairedAgain) {
  add_user("anna", "Anna Berg");
  pair_here();
  ASSERT_TRUE(cc::client_sign_in(root, client_state, *client_company, client_key, "anna", kPassword));
  const std::string before = fingerprint();

  // The host is rebuilt: new certificate files, hosting started again on the same port.
  const auto same_port = port();
  hosting_commands::stop_hosting(*state);
  fs::remove(dir.path() / net::identity::kCertificateFile);
  fs::remove(dir.path() / net::identity::kKeyFile);
  auto restarted = hosting_commands::start_hosting(*company_dir, *state, db, same_port);
  ASSERT_TRUE(restarted) << restarted.error().to_string();
  const std::string after = fingerprint();
  ASSERT_NE(after, before);

  // The connection that was signed in met the stop.
  const auto lost = invoke("get_company_settings");
  EXPECT_EQ(lost["err"]["code"], "transport") << lost;
  const auto logged = access_events();
  EXPECT_EQ(sign_in_error("anna", kPassword),
            "This is not the host this machine was paired with. Expected certificate " + before + ", got " + after +
                ". If the host was rebuilt, pair this machine again.");
  // No hello reached the host: it logged neither a sign-in nor a refusal, and counted nothing.
  EXPECT_EQ(access_events(), logged);
  EXPECT_EQ(invoke("describe"), json(client::kNotConnected));

  pair_here();
  EXPECT_EQ((*cc::client_profile(root))["fingerprint"], after);
  EXPECT_TRUE(cc::client_sign_in(root, client_state, *client_company, client_key, "anna", kPassword));
  EXPECT_TRUE(invoke("describe").contains("ok"));
}

TEST_F(ClientOfRealHost, AWrongPasswordCountsOnceASignInAndTheHoldBackReachesTheUser) {
  add_user("anna", "Anna Berg");
  pair_here();
  // Two wrong tries leave the login one short of its hold-back: each sign-in was refused on its
  // main connection and never tried the light one.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(sign_in_error("anna", "wrong"), refusal::kBadSignIn);
  EXPECT_EQ(events("sign_in_refused"), 2);
  EXPECT_EQ(net::load_host_profile(root.path)->last_login, "");
  ASSERT_TRUE(cc::client_sign_in(root, client_state, *client_company, client_key, "anna", kPassword));

  // A success starts the count afresh; three failures then hold the login back for a second.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sign_in_error("Anna", "wrong"), refusal::kBadSignIn);
  EXPECT_EQ(sign_in_error("anna", kPassword), refusal::too_many_attempts(1));
  EXPECT_EQ(events("sign_in_refused"), 6);
  // The refused sign-ins left the connection already signed in alone.
  EXPECT_EQ(invoke("describe")["ok"]["display_name"], "Anna Berg");
  EXPECT_EQ(net::load_host_profile(root.path)->last_login, "anna");

  advance_steady_clock(2s);
  ASSERT_TRUE(cc::client_sign_in(root, client_state, *client_company, client_key, "anna", kPassword));
  EXPECT_EQ(events("signed_in"), 4);
}

TEST_F(ClientOfRealHost, AMachineOrAUserTurnedAwayMidSessionLosesTheConnection) {
  const struct {
    const char* name;
    std::function<void(db::Database&, std::int64_t user)> turn_away;
    boundary::BoundaryError reply;
    std::string_view sign_in_refusal;
  } cases[] = {
      {"the machine's pairing is revoked",
       [](db::Database& books, std::int64_t) {
         const auto devices = paired_device_commands::list_paired_devices(books);
         ASSERT_TRUE(devices);
         for (const auto& device : *devices) {
           if (device.revoked) continue;
           ASSERT_TRUE(paired_device_commands::revoke_device(books, device.id));
         }
       },
       boundary::wire::device_revoked(), refusal::kNotPaired},
      {"the user's sign-in is turned off",
       [](db::Database& books, std::int64_t user) {
         ASSERT_TRUE(company_user_service::update_user_active(books, user, false));
       },
       net::account_disabled(), refusal::kBadSignIn},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string login = "user" + std::to_string(++n);
    const auto user = add_user(login, "User " + std::to_string(n), true);
    pair_here();
    ASSERT_TRUE(cc::client_sign_in(root, client_state, *client_company, client_key, login, kPassword));
    ASSERT_TRUE(invoke("get_company_settings").contains("ok"));
    c.turn_away(*db, user);

    // The host answers the next request with its reason and closes; the client keeps the
    // connection until it meets the close, then has none.
    EXPECT_EQ(invoke("get_company_settings"), error(c.reply.code, c.reply.message));
    auto closed = invoke("get_company_settings");
    // By timing, the host's end may answer the late request with a reset rather than the close.
    if (closed.contains("err") && closed["err"]["message"] == "the connection was reset")
      closed["err"]["message"] = "the connection closed";
    EXPECT_EQ(closed, error("transport", "the connection closed"));
    EXPECT_EQ(invoke("get_company_settings"), json(client::kNotConnected));
    EXPECT_EQ(invoke("describe"), json(client::kNotConnected));
    EXPECT_EQ((*cc::client_status(root, client_state))["connected"], false);
    EXPECT_EQ(sign_in_error(login, kPassword), c.sign_in_refusal);
  }
}

}  // namespace
}  // namespace velquorn::test
