// This machine as a client of a host, against the scripted fake host on loopback: pairing,
// signing in on two connections, forwarding requests and reading their replies, and the small
// commands around the stored pairing and the connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app/shared_state.h"
#include "boundary/wire.h"
#include "commands/hosting/client_commands.h"
#include "net/client_connection.h"
#include "net/client_profile.h"
#include "net/client_session.h"
#include "net_client/fake_host.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/company_fixture.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;
namespace cc = client_commands;
namespace client = net::client;
using test::FakeHost;

// Opens a conversation that answers the client: the hello has to be taken in before the scripted
// answer goes out. The frames read this way end up in the host's record, where the tests parse
// them.
const json kRead = {{"read", 1}};
json send(json value) { return json{{"send", std::move(value)}}; }
json welcome(const std::string& name) { return send({{"welcome", {{"display_name", name}}}}); }
json refused(const std::string& message) { return send({{"refused", {{"message", message}}}}); }
// Unlike a reply step, which the scripts list once per request, one serve step answers repeatedly:
// the renewal test gets three replies out of a single one.
json serve(json reply) { return json{{"serve", std::move(reply)}}; }
// The two connections of a sign-in that the host welcomes, the main one then serving `main`.
json signed_in_script(json main_steps, json light_steps = json::array({serve({{"ok", "light"}})})) {
  // Both conversations open alike because each connection of a sign-in sends its own hello and
  // waits for its own welcome. The steps passed in come after that exchange.
  json main = json::array({kRead, welcome("Ann Lee")});
  for (auto& s : main_steps) main.push_back(s);
  json light = json::array({kRead, welcome("Ann Lee")});
  for (auto& s : light_steps) light.push_back(s);
  // The order matters: the main connection is opened first, so tests find its frames under
  // connections[0] and those of the light one under connections[1].
  return json::array({main, light});
}

// A file that cannot be opened reads as an empty string, so a before-and-after comparison also
// notices a file that has appeared or gone.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Calls the client commands directly, without a page in between. The test framework builds a new
// fixture for each test, so the data directory, the connection state and the company start fresh,
// while the lookup and the greeting timeout are shared by the whole process and have to be put
// back.
class HostClient : public ::testing::Test {
 protected:
  // The replacement lookups capture locals of the test body by reference. One left in place would
  // be called by a later test after those locals are gone.
  void TearDown() override { client::set_lookup(nullptr); }

  // A pairing with `host` as it would be stored by pairing with it.
  void paired_with(const FakeHost& host, std::string fingerprint = {}) {
    // Saving returns something that tests true on failure, hence ASSERT_FALSE. An empty
    // fingerprint argument means the host's real one, so that signing in gets past the certificate
    // check. The login "earlier" lets a test see whether a sign-in rewrote the file.
    ASSERT_FALSE(net::save_host_profile(
        root.path, {host.address(), fingerprint.empty() ? host.fingerprint() : fingerprint, "tok3n", "earlier"}));
  }
  fs::path profile_path() const { return root.path / "remote-host.json"; }
  // A success becomes a text that matches no expected message, so a command that should have
  // failed shows up plainly in the comparison.
  std::string error_of(const Result<json>& r) { return r ? std::string("(succeeded)") : r.error().message; }
  // Two kinds of failure stay apart here. A request refused because there is no connection comes
  // back as a bare JSON string, while a request that was attempted comes back as an object with
  // "ok" or "err", even when the transport failed.
  json invoke(const std::string& command, json args = json::object()) {
    auto r = cc::remote_invoke(state, command, std::move(args));
    return r ? json::parse(r->text) : json(r.error().message);
  }

  test::TempDir dir;
  // Built from dir, so it must be declared after it: members are initialised in the order of
  // declaration.
  app::DataRoot root{dir.path()};
  app::ClientState state;
  // The company open on this machine, whose encryption keeps the device token.
  test::TempDir company_dir;
  // Declared after its directory for the same reason, and destroyed before it, so the database is
  // closed by the time the directory goes.
  std::unique_ptr<db::Database> company = test::fresh_company(company_dir.path());
  // Holds the encryption password for the session. Clearing and setting it is how a test moves
  // between a locked and an opened device token.
  security::SessionKey key;
};

// Three inputs are treated differently: the address "  office-pc \t" is trimmed and becomes
// office-pc:46600, the code "abcd-1234 ef" is reduced to ABCD1234EF before the proof is made, and
// the device name keeps its trailing space.
TEST_F(HostClient, PairingTrimsTheAddressAddsTheDefaultPortAndStoresTheHostsFingerprint) {
  FakeHost host(json::array({json::array({kRead, send({{"paired", {{"device_token", "t0k3n"}}}})})}));
  // The name the user typed is looked up with the default port; here it leads to the fake.
  client::set_lookup([&](std::string_view name, std::string_view port)
                         -> std::expected<std::vector<client::ResolvedAddress>, std::string> {
    // Any other name or port fails the lookup and with it the pairing, so this line checks both
    // the trimming and the default port.
    if (name != "office-pc" || port != "46600") return std::unexpected(std::string("unexpected lookup"));
    return std::vector<client::ResolvedAddress>{{"127.0.0.1", static_cast<std::uint16_t>(host.port())}};
  });
  auto paired = cc::client_pair(root, *company, key, "  office-pc \t", "abcd-1234 ef", "Front desk ");
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(*paired, (json{{"address", "office-pc:46600"}, {"fingerprint", host.fingerprint()}, {"last_login", ""}}));

  // The hello carries the name as typed and the proof over the certificate the host showed.
  const auto record = host.record_when([](const json& r) { return !r["connections"][0]["frames"].empty(); });
  const auto hello = json::parse(record["connections"][0]["frames"][0].get<std::string>());
  EXPECT_EQ(hello["pair"]["device_name"], "Front desk ");
  EXPECT_EQ(hello["pair"]["proof"], *boundary::wire::pairing_proof("ABCD1234EF", host.certificate_der()));

  // Compares the whole text, so the order of the members and the two-space indentation are part of
  // what is checked.
  EXPECT_EQ(read_file(profile_path()),
            "{\n  \"address\": \"office-pc:46600\",\n  \"fingerprint\": \"" + host.fingerprint() +
                "\",\n  \"device_token\": \"t0k3n\",\n  \"last_login\": \"\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(profile_path().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. Access for the owner alone
  // matters because the token is in the clear while the company has no encryption.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // The token stays in the back end.
  EXPECT_EQ(cc::client_profile(root)->dump().find("t0k3n"), std::string::npos);
}

// The four answers are a refusal, a valid message that belongs to signing in, a grant without its
// token, and a close in place of an answer. In each case the file must stay byte for byte what it
// was.
TEST_F(HostClient, APairingTheHostDoesNotGrantLeavesTheStoredPairingAlone) {
  struct Case {
    json conversation;
    std::string error;
  } cases[] = {
      {json::array({kRead, refused("Pairing was refused. Check the code on the host screen and try again.")}),
       "Pairing was refused. Check the code on the host screen and try again."},
      {json::array({kRead, welcome("Ann")}), "the host answered out of order"},
      {json::array({kRead, json{{"send_text", "{\"paired\":{}}"}}}),
       "unreadable reply from the host: "},
      {json::array({kRead, json{{"close", true}}}),
       "The host accepted the connection but did not answer within 15 seconds (the connection closed). It "
       "may have stopped hosting since the code was shown."},
  };
  for (const auto& c : cases) {
    FakeHost host(json::array({c.conversation}));
    // This stored fingerprint does not match the host, yet the conversation still takes place:
    // pairing does not hold the host to the certificate of an earlier pairing.
    paired_with(host, "earlier pairing");
    const std::string before = read_file(profile_path());
    const auto paired = cc::client_pair(root, *company, key, host.address(), "ABCD", "Desk");
    // Compared by its beginning because the text for an unreadable reply continues with details of
    // the parsing.
    EXPECT_TRUE(error_of(paired).starts_with(c.error)) << error_of(paired);
    EXPECT_EQ(read_file(profile_path()), before);
  }
}

// The name localhost can resolve to ::1 as well as 127.0.0.1. When the IPv6 address comes first it
// is refused here, and the client has to go on to the next one.
TEST_F(HostClient, LocalhostReachesAHostListeningOnIpv4Only) {
  FakeHost host(json::array({json::array({kRead, send({{"paired", {{"device_token", "t"}}}})})}));
  auto paired = cc::client_pair(root, *company, key, "localhost:" + std::to_string(host.port()), "AB", "Desk");
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ((*paired)["address"], "localhost:" + std::to_string(host.port()));
}

TEST_F(HostClient, EveryResolvedAddressIsTriedAndTheLastFailureIsNamed) {
  FakeHost host(json::array({json::array({kRead, send({{"paired", {{"device_token", "t"}}}})})}));
  // Port 1 on loopback refuses at once.
  std::vector<client::ResolvedAddress> addresses{{"127.0.0.1", 1}, {"127.0.0.1", static_cast<std::uint16_t>(host.port())}};
  // Captures the list by reference, so assigning to addresses further down changes what the next
  // pairing resolves to without installing another lookup.
  client::set_lookup([&](std::string_view, std::string_view) { return addresses; });
  EXPECT_TRUE(cc::client_pair(root, *company, key, "two-addresses:9", "AB", "Desk"));

  // Now both addresses refuse. The message names the address as typed, two-addresses:9, but port
  // 2, which belongs to the address tried last.
  addresses = {{"127.0.0.1", 1}, {"127.0.0.1", 2}};
  EXPECT_EQ(error_of(cc::client_pair(root, *company, key, "two-addresses:9", "AB", "Desk")),
            "Could not reach a host at two-addresses:9 within 10 seconds (the connection was refused). Check "
            "the address is right, that the other machine is still hosting, and that its firewall allows "
            "incoming connections on port 2 \u2014 that last one is the usual cause.");
  // The lookup would answer for this name too, and the result would then be the refused-connection
  // text. The different message shows that the name is rejected before any connection is tried.
  EXPECT_TRUE(error_of(cc::client_pair(root, *company, key, "bad name!:1", "AB", "Desk")).starts_with("'bad name!' is not an address"));
}

// The login " Ann " goes out and is stored with its spaces, unlike the address in pairing. The
// display name comes from the host's welcome, not from what was typed.
TEST_F(HostClient, SigningInWelcomesTheUserOnTwoConnectionsAndRemembersTheLogin) {
  FakeHost host(signed_in_script({serve({{"ok", "main"}})}));
  paired_with(host);
  auto reply = cc::client_sign_in(root, state, *company, key, " Ann ", "pa ss");
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(*reply, (json{{"display_name", "Ann Lee"}, {"address", host.address()}}));
  EXPECT_EQ(net::load_host_profile(root.path)->last_login, " Ann ");
  // The login is remembered, the password is not written to the file.
  EXPECT_EQ(read_file(profile_path()).find("pa ss"), std::string::npos);

  const json hello = {{"hello", {{"device_token", "tok3n"}, {"login", " Ann "}, {"password", "pa ss"}}}};
  const auto record = host.record_when([](const json& r) { return r["connections"].size() == 2; });
  ASSERT_EQ(record["connections"].size(), 2u);
  // The second connection does not lean on the first: it carries the same token, login and
  // password in a hello of its own.
  for (const auto& c : record["connections"]) EXPECT_EQ(json::parse(c["frames"][0].get<std::string>()), hello);

  EXPECT_EQ(*cc::client_status(root, state),
            (json{{"connected", true}, {"display_name", "Ann Lee"}, {"address", host.address()}}));
}

TEST_F(HostClient, AWrongPasswordIsRefusedOnceAndChangesNothing) {
  // The host's wording must reach the caller unchanged, prefix included.
  const std::string refusal = "Validation error: That name and password don't match.";
  FakeHost host(json::array({json::array({kRead, refused(refusal)})}));
  paired_with(host);
  EXPECT_EQ(error_of(cc::client_sign_in(root, state, *company, key, "ann", "wrong")), refusal);
  EXPECT_EQ(net::load_host_profile(root.path)->last_login, "earlier");
  // One connection means that the refusal of the first hello ends the attempt: there is no retry
  // and no second connection.
  EXPECT_EQ(host.record()["connections"].size(), 1u);
  EXPECT_EQ(invoke("describe"), json(client::kNotConnected));
}

// The certificate is checked before the hello, since the hello carries the device token and the
// password.
TEST_F(HostClient, AHostShowingAnotherCertificateIsToldNothing) {
  FakeHost paired_host(json::array({json::array({kRead, send({{"paired", {{"device_token", "t"}}}})})}));
  ASSERT_TRUE(cc::client_pair(root, *company, key, paired_host.address(), "AB", "Desk"));
  // The host is rebuilt with new certificate files at another port; the pairing is pointed there.
  FakeHost rebuilt(signed_in_script({serve({{"ok", 1}})}));
  // Only the address and the fingerprint are replaced, so the token issued by the first pairing
  // stays in the profile.
  auto profile = *net::load_host_profile(root.path);
  profile.address = rebuilt.address();
  struct Case {
    std::string pinned;
  } cases[] = {{paired_host.fingerprint()}, {[&] {
                 // The second case pins the right fingerprint in capitals. It is refused as well,
                 // because the comparison is exact and takes no account of equal hex digits in
                 // another case.
                 std::string upper = rebuilt.fingerprint();
                 for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                 return upper;
               }()}};
  for (const auto& c : cases) {
    profile.fingerprint = c.pinned;
    ASSERT_FALSE(net::save_host_profile(root.path, profile));
    EXPECT_EQ(error_of(cc::client_sign_in(root, state, *company, key, "ann", "secret")),
              "This is not the host this machine was paired with. Expected certificate " + c.pinned + ", got " +
                  rebuilt.fingerprint() + ". If the host was rebuilt, pair this machine again.");
  }
  const auto record = rebuilt.record_when([](const json& r) { return r["connections"].size() == 2; });
  ASSERT_EQ(record["connections"].size(), 2u);
  // Two connections for two attempts, each without a byte of application data: the client gives up
  // after the first connection of a sign-in, before it says anything.
  for (const auto& c : record["connections"]) EXPECT_EQ(c["bytes"], 0);
}

// With the company's encryption on, the device token is kept as its other secrets are: encrypted
// under the password, opened with it, and a token kept in the clear before is sealed when the
// pairing is next written.
TEST_F(HostClient, WithEncryptionOnTheTokenIsKeptEncrypted) {
  // Enabling encryption also leaves the password held in the key, so the first sign-in below needs
  // no further call.
  ASSERT_TRUE(credential_service::enable_encryption(*company, key, "correct horse"));
  const json hello = {{"hello", {{"device_token", "tok3n"}, {"login", "ann"}, {"password", "pw"}}}};
  // Points the kept pairing at another fake host, its token as kept.
  auto repoint = [&](const FakeHost& host) {
    // Loads and saves the profile without touching the token, so a sealed token stays sealed and
    // no password is needed to move the pairing.
    auto profile = *net::load_host_profile(root.path);
    profile.address = host.address();
    profile.fingerprint = host.fingerprint();
    ASSERT_FALSE(net::save_host_profile(root.path, profile));
  };
  {
    // Without steps the main conversation ends after its welcome, which is enough for a test that
    // sends no requests.
    FakeHost host(signed_in_script({}));
    paired_with(host);  // written in the clear, as before encryption was kept here
    ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
    const auto record = host.record_when([](const json& r) { return r["connections"].size() == 2; });
    EXPECT_EQ(json::parse(record["connections"][0]["frames"][0].get<std::string>()), hello);
  }
  const std::string sealed = read_file(profile_path());
  EXPECT_EQ(sealed.find("tok3n"), std::string::npos);
  // Signing in rewrote the profile to store the last login, and that write sealed the token. The
  // prefix marks an encrypted value.
  EXPECT_TRUE(net::load_host_profile(root.path)->device_token.starts_with("ENC:"));
  EXPECT_EQ(net::load_host_profile(root.path)->last_login, "ann");

  // Without the password held the token cannot be opened: nothing is sent, nothing written.
  credential_service::clear_session_password(key);
  {
    FakeHost host(signed_in_script({}));
    repoint(host);
    const std::string before = read_file(profile_path());
    EXPECT_EQ(error_of(cc::client_sign_in(root, state, *company, key, "ann", "pw")), client::kPairingLocked);
    // Pairing is refused before the host is contacted. Otherwise the host would issue a token that
    // could not be stored encrypted.
    EXPECT_EQ(error_of(cc::client_pair(root, *company, key, host.address(), "AB", "Desk")),
              cc::kPairNeedsPassword);
    // There is no event to wait for when nothing should happen, so the pause gives a connection
    // made by mistake time to appear in the record.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(host.record()["connections"].empty());
    EXPECT_EQ(read_file(profile_path()), before);
  }
  // With it held again, the sealed token signs in as it was issued.
  credential_service::set_session_password(key, "correct horse");
  {
    FakeHost host(signed_in_script({}));
    repoint(host);
    ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
    const auto record = host.record_when([](const json& r) { return r["connections"].size() == 2; });
    // Looks at the second connection this time, where the first sign-in looked at the main one.
    // The host must see tok3n, not the sealed text.
    EXPECT_EQ(json::parse(record["connections"][1]["frames"][0].get<std::string>()), hello);
  }
  // A new pairing is written sealed from the start.
  FakeHost pairing(json::array({json::array({kRead, send({{"paired", {{"device_token", "n3w"}}}})})}));
  ASSERT_TRUE(cc::client_pair(root, *company, key, pairing.address(), "AB", "Desk"));
  EXPECT_EQ(read_file(profile_path()).find("n3w"), std::string::npos);
  // Finding no clear token in the file is not enough: the stored value must also open to the one
  // the host issued.
  EXPECT_EQ(credential_service::decrypt_if_encrypted(*company, key, net::load_host_profile(root.path)->device_token),
            "n3w");
}

TEST_F(HostClient, WithoutAReadablePairingNothingIsSent) {
  FakeHost host(signed_in_script({serve({{"ok", 1}})}));
  const std::string address = host.address();
  // After the missing file come JSON that is cut off, a profile without its device token, one that
  // names its address twice, and a complete profile followed by more text. The address is the real
  // one of the fake host, so a profile accepted by mistake could lead to a connection that the
  // record shows.
  const std::string texts[] = {
      "",  // no file at all
      "{\"address\": \"" + address + "\", \"fingerprint\": \"x\"",
      "{\"address\": \"" + address + "\", \"fingerprint\": \"x\", \"last_login\": \"a\"}",
      "{\"address\": \"" + address + "\", \"address\": \"" + address + "\", \"fingerprint\": \"x\", \"device_token\": \"t\"}",
      "{\"address\": \"" + address + "\", \"fingerprint\": \"x\", \"device_token\": \"t\"} trailing",
  };
  for (const auto& text : texts) {
    // Removing a file that is not there is no error, which is the situation on the first pass.
    if (text.empty()) fs::remove(profile_path());
    else std::ofstream(profile_path()) << text;
    EXPECT_EQ(error_of(cc::client_sign_in(root, state, *company, key, "ann", "pw")), client::kNotPaired) << text;
    // An unusable profile is not an error for this command: it succeeds with JSON null, the same
    // answer as for no pairing at all.
    EXPECT_EQ(*cc::client_profile(root), nullptr);
  }
  EXPECT_EQ(invoke("list_invoices"), json(client::kNotConnected));
  EXPECT_EQ(*cc::client_status(root, state), (json{{"connected", false}, {"display_name", nullptr}, {"address", nullptr}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(host.record()["connections"].empty());

  // Read leniently otherwise: any order, unknown members, no last login.
  std::ofstream(profile_path()) << "{\"device_token\": \"t\", \"extra\": [1], \"fingerprint\": \"f\", \"address\": \"a:1\"}";
  // The temporary stream above is closed at the end of its statement, so the text is on disk
  // before it is loaded.
  const auto lenient = net::load_host_profile(root.path);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->address, "a:1");
  EXPECT_EQ(lenient->last_login, "");
}

TEST_F(HostClient, RequestsAreNumberedFromOnePerConnectionAndRepliesReachThePageAsTheHostSentThem) {
  // Each reply tests one rule of passing it on: the details of an error are dropped, an error that
  // is not an object becomes the code "unknown" with an empty message, and a reply with neither
  // "ok" nor "err" counts as a null result.
  FakeHost host(signed_in_script(
      {json{{"reply", {{"err", {{"code", "stale"}, {"message", "Changed by Bob."}, {"details", {{"v", 2}}}}}}}},
       json{{"reply", {{"err", "boom"}}}}, json{{"reply", json::object()}}, serve({{"ok", {{"rows", 3}}}})}));
  paired_with(host);
  ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
  EXPECT_EQ(invoke("update_invoice", {{"id", 4}}), (json{{"err", {{"code", "stale"}, {"message", "Changed by Bob."}}}}));
  EXPECT_EQ(invoke("get_invoice"), (json{{"err", {{"code", "unknown"}, {"message", ""}}}}));
  EXPECT_EQ(invoke("get_invoice"), (json{{"ok", nullptr}}));
  // This command travels on the light connection, so it takes no number from the main one:
  // list_invoices is the fifth request made here but has id 4.
  EXPECT_EQ(invoke("describe"), (json{{"ok", "light"}}));
  EXPECT_EQ(invoke("list_invoices", nullptr), (json{{"ok", {{"rows", 3}}}}));

  // Five frames on the main connection are the hello and four requests. The light one has two, its
  // hello and describe.
  const auto record = host.record_when([](const json& r) { return r["connections"][0]["frames"].size() == 5; });
  std::vector<json> main, light;
  for (const auto& f : record["connections"][0]["frames"]) main.push_back(json::parse(f.get<std::string>()));
  for (const auto& f : record["connections"][1]["frames"]) light.push_back(json::parse(f.get<std::string>()));
  ASSERT_EQ(main.size(), 5u);
  ASSERT_EQ(light.size(), 2u);
  // Each request says the client joins a reply sent in pieces; a host that knows nothing of it
  // passes the member by.
  EXPECT_EQ(main[1], (json{{"id", 1}, {"command", "update_invoice"}, {"args", {{"id", 4}}}, {"pieces", true}}));
  EXPECT_EQ(main[2]["id"], 2);  // also after a failure
  // Null arguments are sent as null and not turned into an empty object.
  EXPECT_EQ(main[4], (json{{"id", 4}, {"command", "list_invoices"}, {"args", nullptr}, {"pieces", true}}));
  EXPECT_EQ(light[1]["id"], 1);
}

// The first answer shows how the failing request itself ends, the second what is left for the next
// one. A device_revoked error is an ordinary reply with the right id, so it is passed on as it is,
// and it is the following request that meets the closed connection.
TEST_F(HostClient, ATransportFailureEndsBothConnectionsAndTheNextRequestIsRefused) {
  struct Case {
    const char* name;
    json steps;
    json first;  // what the first request answers
    json second;
  } cases[] = {
      {"the host closes", json::array({json{{"close", true}}}),
       json{{"err", {{"code", "transport"}, {"message", "the connection closed"}}}}, json(client::kNotConnected)},
      {"revoked", json::array({json{{"reply", {{"err", {{"code", "device_revoked"}, {"message", "Revoked."}}}}}},
                               json{{"close", true}}}),
       json{{"err", {{"code", "device_revoked"}, {"message", "Revoked."}}}},
       json{{"err", {{"code", "transport"}, {"message", "the connection closed"}}}}},
      {"another request's id", json::array({json{{"reply_raw", {{"id", 0}, {"ok", 1}}}}}),
       json{{"err", {{"code", "transport"}, {"message", "the host answered a different request"}}}},
       json(client::kNotConnected)},
      {"not JSON", json::array({json{{"send_text", "{oops"}}}),
       json{{"err", {{"code", "transport"}, {"message", "the text is not valid JSON"}}}},
       json(client::kNotConnected)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host(signed_in_script(c.steps));
    paired_with(host);
    ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
    auto first = invoke("list_invoices");
    // "the text is not valid JSON" is 26 characters long. What follows it comes from the parser
    // and is left out of the comparison.
    if (std::string(c.name) == "not JSON") first["err"]["message"] = first["err"]["message"].get<std::string>().substr(0, 26);
    EXPECT_EQ(first, c.first);
    // A request written after the host has closed meets either the close or, by timing, the
    // reset the host's end answers the late bytes with: the same failure.
    auto second = invoke("list_invoices");
    if (second.contains("err") && second["err"]["message"] == "the connection was reset")
      second["err"]["message"] = "the connection closed";
    EXPECT_EQ(second, c.second);
    // A different command is refused too, so the failure is not confined to the one that met it.
    EXPECT_EQ(invoke("catch_up"), json(client::kNotConnected));
  }
}

// The main connection is held for three seconds while the light one answers three renewals. If
// they shared a connection or a lock, the first renewal would have to wait for the slow reply.
TEST_F(HostClient, AHeldReplyOnTheMainConnectionDoesNotHoldUpRenewals) {
  FakeHost host(signed_in_script({json{{"hold", 3}}, json{{"reply", {{"ok", "slow"}}}}},
                                 json::array({serve({{"ok", "renewed"}})})));
  paired_with(host);
  ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
  const auto started = std::chrono::steady_clock::now();
  // The async policy matters: a deferred call would not start until get(), and wait_for would
  // report it as deferred, not as timed out.
  auto slow = std::async(std::launch::async, [&] { return invoke("post_journal_entry"); });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(invoke("renew_lease", {{"table", "invoices"}, {"id", 1}}), (json{{"ok", "renewed"}}));
    // A wait of zero only polls. Timeout here means that the slow request was still pending after
    // the renewal had been answered.
    EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(slow.get(), (json{{"ok", "slow"}}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));  // the host held it
}

TEST_F(HostClient, AnUploadOrARequestTooLargeForAFrameIsRefusedBeforeSending) {
  FakeHost host(signed_in_script({serve({{"ok", true}})}));
  paired_with(host);
  ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
  // Exactly 7,000,000 characters of base64 are accepted, and one more is refused on the next line.
  EXPECT_EQ(invoke("upload_receipt", {{"file_data_base64", std::string(7'000'000, 'A')}}), (json{{"ok", true}}));
  // This refusal happens before sending and leaves the connection open, since the next request
  // still gets as far as the frame size check.
  EXPECT_EQ(invoke("upload_receipt", {{"file_data_base64", std::string(7'000'001, 'A')}}),
            (json{{"err", {{"code", "too_large"}, {"message", std::string(client::kUploadTooLarge)}}}}));
  const json huge = {{"memo", std::string(8'388'608, 'A')}};
  // Rebuilds the request to learn its exact length for the message. The id matters by its number
  // of digits alone: any from 1 to 9 gives the same length.
  boundary::wire::BoundaryRequest sent{3, "create_note", huge, {}};
  sent.joins_pieces = true;  // as every request of this client says
  const auto body_length = boundary::wire::write_boundary_request(sent).size();
  EXPECT_EQ(invoke("create_note", huge),
            (json{{"err", {{"code", "transport"},
                           {"message", "the peer announced an absurd " + std::to_string(body_length) + "-byte frame"}}}}));
  const auto record = host.record_when([](const json& r) { return r["connections"][0]["frames"].size() >= 2; });
  EXPECT_EQ(record["connections"][0]["frames"].size(), 2u);  // the hello and the one upload sent
  // Unlike the refused upload, a request over the frame limit counts as a transport failure and
  // ends the connection.
  EXPECT_EQ(invoke("list_invoices"), json(client::kNotConnected));
}

// The id must be the integer 7 itself: 0, -7, 7.0, "7" and a missing id are all taken as replies
// to another request, even when the body carries an error that could be shown. The order of the
// members makes no difference.
TEST(HostReply, OnlyTheReplyToThisRequestIsTrusted) {
  const json different = {{"err", {{"code", "transport"}, {"message", "the host answered a different request"}}}};
  struct Case {
    std::string body;
    json result;
  } cases[] = {
      {R"({"id":7,"ok":[1,2]})", {{"ok", {1, 2}}}},
      {R"({"ok":true,"id":7})", {{"ok", true}}},
      {R"({"id":7,"err":{"code":"not_permitted","message":"No.","details":null}})",
       {{"err", {{"code", "not_permitted"}, {"message", "No."}}}}},
      {R"({"id":7,"err":{"code":5,"message":["x"]}})", {{"err", {{"code", "unknown"}, {"message", ""}}}}},
      {R"({"id":7,"err":{"message":"Only this."}})", {{"err", {{"code", "unknown"}, {"message", "Only this."}}}}},
      {R"({"id":0,"err":{"code":"invalid_request","message":"x"}})", different},
      {R"({"id":-7,"ok":1})", different},
      {R"({"id":7.0,"ok":1})", different},
      {R"({"id":"7","ok":1})", different},
      {R"({"ok":1})", different},
      {R"([7,1])", different},
  };
  for (const auto& c : cases) {
    const auto outcome = client::read_reply(c.body, 7);
    EXPECT_EQ(outcome.result, c.result) << c.body;
    // An error sent by the host is a valid answer, so transport is false for it. The flag is true
    // just where the reply was replaced by the client's own error.
    EXPECT_EQ(outcome.transport, c.result == different) << c.body;
  }
  // The id is right, but "ok" appears twice. The reply is rejected as a transport failure instead
  // of letting one of the two values win.
  const auto repeated = client::read_reply(R"({"id":7,"ok":1,"ok":2})", 7);
  EXPECT_TRUE(repeated.transport);
  EXPECT_EQ(repeated.result["err"]["code"], "transport");
}

TEST_F(HostClient, ForgettingAndDisconnecting) {
  // Neither needs a pairing or a connection.
  EXPECT_TRUE(cc::client_forget(root, state));
  EXPECT_TRUE(cc::client_disconnect(state));

  FakeHost host(signed_in_script({serve({{"ok", 1}})}));
  paired_with(host);
  ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
  // Disconnecting ends the connection and keeps the stored pairing, so the file must still exist
  // afterwards.
  ASSERT_TRUE(cc::client_disconnect(state));
  EXPECT_EQ(invoke("list_invoices"), json(client::kNotConnected));
  EXPECT_TRUE(fs::exists(profile_path()));
  EXPECT_EQ((*cc::client_status(root, state))["connected"], false);

  FakeHost again(signed_in_script({serve({{"ok", 1}})}), &host);
  paired_with(again);
  ASSERT_TRUE(cc::client_sign_in(root, state, *company, key, "ann", "pw"));
  // Forgetting does both: it removes the file and also ends the open connection, otherwise
  // requests would go on under a pairing that is no longer stored.
  ASSERT_TRUE(cc::client_forget(root, state));
  EXPECT_FALSE(fs::exists(profile_path()));
  EXPECT_EQ(invoke("list_invoices"), json(client::kNotConnected));
  EXPECT_EQ(*cc::client_profile(root), nullptr);
}

TEST_F(HostClient, ASilentHostIsGivenUpAfterFifteenSeconds) {
  // The client's own wait for the greeting is 15 seconds. It is waited out here shortened; the
  // refusal names the wait in force.
  EXPECT_EQ(client::greeting_timeout(), std::chrono::seconds(15));
  constexpr std::chrono::seconds limit{3};
  client::set_greeting_timeout_for_tests(limit);
  // The override applies to the whole process and TearDown does not reset it. The destructor runs
  // however the test body ends, so later tests get the real limit back.
  struct RealLimitAfter {
    ~RealLimitAfter() { client::set_greeting_timeout_for_tests(std::nullopt); }
  } real_limit_after;
  FakeHost host(json::array({json::array({json{{"silent", true}}})}));
  const auto started = std::chrono::steady_clock::now();
  const auto paired = cc::client_pair(root, *company, key, host.address(), "AB", "Desk");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error_of(paired),
            "The host accepted the connection but did not answer within 3 seconds (timed out). It may have "
            "stopped hosting since the code was shown.");
  EXPECT_GE(took, limit);
  // The slack allows for a slow machine but keeps the bound at 13 seconds, below the real 15, so
  // an override that was ignored would still be caught.
  EXPECT_LT(took, limit + std::chrono::seconds(10));
}

}  // namespace
}  // namespace velquorn
