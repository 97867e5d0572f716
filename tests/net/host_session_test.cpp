// The host over real TLS on loopback: frames, pairing, sign-in, the request loop and stopping.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/memory_return.h"
#include "boundary/company_host_records.h"
#include "boundary/wire.h"
#include "commands/hosting/hosting_commands.h"
#include "db/database.h"
#include "net/host_identity.h"
#include "net/host_server.h"
#include "net/session_store.h"
#include "support/host_harness.h"
#include "support/test_clock.h"

namespace velquorn::test {
namespace {

using namespace std::chrono_literals;
namespace refusal = boundary::wire::refusal;

std::string refused(const json& greeting) {
  return greeting.contains("refused") ? greeting["refused"]["message"].get<std::string>() : greeting.dump();
}

class HostSession : public HostedCompany {};

TEST_F(HostSession, ServesTheCertificateItsStatusReports) {
  WireClient client(port());
  ASSERT_TRUE(client.handshake());
  const auto status = hosting_commands::current_status(*state, {});
  EXPECT_EQ(status["fingerprint"], net::identity::certificate_fingerprint(client.peer_certificate()));
  EXPECT_EQ(status["fingerprint"].get<std::string>().size(), 79u);
  EXPECT_EQ(status["maintenance_holder"], nullptr);

  // Maintenance held by a user who left is ended from the host's own desktop, and announced.
  auto records = boundary::host_records_for(db->path());
  records->with_maintenance([](boundary::MaintenanceState& m) { m.holder = {{7, "Dana"}}; });
  EXPECT_EQ(hosting_commands::current_status(*state, {})["maintenance_holder"], "Dana");
  const auto latest_before = records->with_news([](boundary::NewsRing& ring) { return ring.latest(); });
  EXPECT_EQ(hosting_commands::reopen_hosted_books(*state, {})["maintenance_holder"], nullptr);
  records->with_news([&](boundary::NewsRing& ring) {
    ASSERT_EQ(ring.latest(), latest_before + 1);
    EXPECT_EQ(ring.notices.back().kind, boundary::NoticeKind::maintenance_off);
  });
  // Reopening open books announces nothing.
  hosting_commands::reopen_hosted_books(*state, {});
  EXPECT_EQ(records->with_news([](boundary::NewsRing& ring) { return ring.latest(); }), latest_before + 1);
}

TEST_F(HostSession, PairsWithTheCodeTypedAnyWay) {
  const std::function<std::string(std::string)> ways[] = {
      [](std::string c) { return c; },
      [](std::string c) {
        std::erase(c, ' ');
        return c;
      },
      [](std::string c) {
        std::replace(c.begin(), c.end(), ' ', '-');
        return c;
      }};
  for (const auto& typed : ways) {
    auto code = hosting_commands::begin_pairing(*state);
    ASSERT_TRUE(code);
    ASSERT_EQ(code->size(), 11u);
    WireClient client(port());
    ASSERT_TRUE(client.handshake());
    client.send_json({{"pair", {{"device_name", "   "}, {"proof", proof_for(typed(*code))}}}});
    const auto greeting = client.read_json();
    ASSERT_TRUE(greeting && greeting->contains("paired")) << (greeting ? greeting->dump() : "");
    EXPECT_EQ((*greeting)["paired"]["device_token"].get<std::string>().size(), 64u);
    EXPECT_TRUE(client.closed_by_host());
  }
  auto conn = db->lock();
  auto st = conn.prepare("SELECT COUNT(*) FROM paired_devices WHERE device_name = 'Unnamed device' AND revoked = 0");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(*st->get_int64(0), 3);
}

TEST_F(HostSession, PairingRefusals) {
  const auto attempt = [&](const std::string& proof) {
    WireClient client(port());
    EXPECT_TRUE(client.handshake());
    client.send_json({{"pair", {{"device_name", "Laptop"}, {"proof", proof}}}});
    const auto greeting = client.read_json();
    return greeting ? refused(*greeting) : std::string("no greeting");
  };
  EXPECT_EQ(attempt("00"), refusal::kNotPairing);

  // Three wrong tries end the offer; the right proof after them finds nothing open.
  auto code = hosting_commands::begin_pairing(*state);
  ASSERT_TRUE(code);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt(proof_for("000000000") + "x"), refusal::kPairingRefused);
  EXPECT_EQ(attempt(proof_for(*code)), refusal::kNotPairing);

  // Two wrong, then right, pairs; a second offer supersedes the first.
  code = hosting_commands::begin_pairing(*state);
  const auto superseded = *code;
  code = hosting_commands::begin_pairing(*state);
  EXPECT_EQ(attempt(proof_for(superseded)), refusal::kPairingRefused);
  EXPECT_EQ(attempt("nonsense"), refusal::kPairingRefused);
  EXPECT_EQ(attempt(proof_for(*code)).find("paired"), 2u);

  // Expiry on the test clock: the instant itself is in time; a moment past it is not.
  code = hosting_commands::begin_pairing(*state);
  advance_steady_clock(601s);
  EXPECT_EQ(attempt(proof_for(*code)), refusal::kCodeExpired);
  EXPECT_EQ(attempt(proof_for(*code)), refusal::kNotPairing);

  // Cancelled.
  code = hosting_commands::begin_pairing(*state);
  hosting_commands::cancel_pairing(*state);
  EXPECT_EQ(attempt(proof_for(*code)), refusal::kNotPairing);

  // A proof made over another certificate (a relay presenting its own) does not match.
  code = hosting_commands::begin_pairing(*state);
  TempDir relay_dir;
  const auto relay = net::identity::load_or_create_host_identity(relay_dir.path());
  ASSERT_TRUE(relay);
  const auto relayed = boundary::wire::pairing_proof(boundary::wire::pairing_code_normalise(*code), relay->certificate);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(attempt(*relayed), refusal::kPairingRefused);

  const auto events = access_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "pairing_refused"), 11);
  EXPECT_EQ(std::count(events.begin(), events.end(), "paired"), 1);
}

TEST_F(HostSession, TwoMachinesRacingForOneOfferPairOnce) {
  auto code = hosting_commands::begin_pairing(*state);
  ASSERT_TRUE(code);
  const auto proof = proof_for(*code);
  const auto attempt = [&](std::string source) {
    WireClient client(port(), source);
    if (!client.handshake()) return std::string("no handshake");
    client.send_json({{"pair", {{"device_name", source}, {"proof", proof}}}});
    const auto greeting = client.read_json();
    return greeting ? greeting->begin().key() : std::string("no greeting");
  };
  auto a = std::async(std::launch::async, attempt, "127.0.0.2");
  auto b = std::async(std::launch::async, attempt, "127.0.0.3");
  std::vector<std::string> outcomes{a.get(), b.get()};
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"paired", "refused"}));
}

TEST_F(HostSession, SignInRefusalsShareOneTextAndCount) {
  const auto token = pair_machine();
  add_user("anna", "Anna Berg");
  add_user("idle", "Idle User", false, false);
  const struct {
    const char* login;
    const char* password;
  } wrong[] = {{"anna", "wrong"}, {"nobody", "correct horse"}, {"idle", "correct horse"}};
  for (std::size_t i = 0; i < std::size(wrong); ++i)
    EXPECT_EQ(refused(try_sign_in(token, wrong[i].login, wrong[i].password, "127.0.0.2")), refusal::kBadSignIn)
        << wrong[i].login;
  // A login too long to be stored is wrong at once, and counts.
  EXPECT_EQ(refused(try_sign_in(token, std::string(257, 'a'), "x", "127.0.0.3")), refusal::kBadSignIn);

  // Three failures for one login hold it back at their address; its owner at another signs in.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(refused(try_sign_in(token, " ANNA ", "wrong", "127.0.0.4")), refusal::kBadSignIn);
  EXPECT_EQ(refused(try_sign_in(token, "anna", "correct horse", "127.0.0.4")), refusal::too_many_attempts(1));
  EXPECT_TRUE(try_sign_in(token, "  Anna", "correct horse", "127.0.0.5").contains("welcome"));
  advance_steady_clock(2s);
  // Success clears the login's hold-back.
  EXPECT_TRUE(try_sign_in(token, "anna", "correct horse", "127.0.0.4").contains("welcome"));
  EXPECT_EQ(refused(try_sign_in(token, "anna", "wrong", "127.0.0.4")), refusal::kBadSignIn);
  EXPECT_EQ(refused(try_sign_in(token, "anna", "wrong", "127.0.0.4")), refusal::kBadSignIn);
  EXPECT_TRUE(try_sign_in(token, "anna", "correct horse", "127.0.0.4").contains("welcome"));

  // Six failures from one address hold back every login from it.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(refused(try_sign_in(token, "someone" + std::to_string(i), "x", "127.0.0.6")), refusal::kBadSignIn);
  EXPECT_EQ(refused(try_sign_in(token, "anna", "correct horse", "127.0.0.6")), refusal::too_many_attempts(1));
  EXPECT_TRUE(try_sign_in(token, "anna", "correct horse", "127.0.0.7").contains("welcome"));

  // An unknown or revoked machine is refused without counting anything.
  {
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("UPDATE paired_devices SET revoked = 1"));
  }
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(refused(try_sign_in(i % 2 ? token : std::string(64, '0'), "anna", "wrong", "127.0.0.8")),
              refusal::kNotPaired);
  const auto fresh = pair_machine("127.0.0.8");
  EXPECT_TRUE(try_sign_in(fresh, "anna", "correct horse", "127.0.0.8").contains("welcome"));
}

TEST_F(HostSession, FramesAtAndPastTheLimit) {
  const auto token = pair_machine();
  add_user("boss", "The Boss", true);
  const struct {
    std::string name;
    std::string body;
    std::string code;  // empty: the host closes without a reply
    std::uint64_t id;
  } cases[] = {
      {"bad json", "{not json", "invalid_request", 0},
      {"negative id", R"({"id":-1,"command":"describe"})", "invalid_request", 0},
      {"fractional id", R"({"id":2.5,"command":"describe"})", "invalid_request", 0},
      {"text id", R"({"id":"7","command":"describe"})", "invalid_request", 0},
      {"unknown", R"({"id":9,"command":"no_such_thing"})", "unknown_command", 9},
  };
  auto client = sign_in(token, "boss");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(client->send_frame(c.body));
    const auto reply = client->read_json();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], c.id);
    EXPECT_EQ((*reply)["err"]["code"], c.code);
  }
  // A body of exactly the limit is read (and answered); one byte more closes the session.
  std::string at_limit = R"({"id":5,"command":"describe","args":")";
  at_limit += std::string(boundary::wire::kMaxFrameBytes - at_limit.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), boundary::wire::kMaxFrameBytes);
  ASSERT_TRUE(client->send_frame(at_limit));
  const auto answered = client->read_json();
  ASSERT_TRUE(answered);
  EXPECT_EQ((*answered)["id"], 5);
  // The host may close before the whole frame is written; the write's outcome says nothing.
  (void)client->send_frame(at_limit + " ");
  EXPECT_TRUE(client->closed_by_host());

  // Before signing in a peer may send no more than a greeting needs: a longer frame is refused at
  // its length, before the host holds any of it, and the connection closed without an answer.
  for (const std::size_t announced : {net::kLongestGreeting + 1, boundary::wire::kMaxFrameBytes}) {
    WireClient stranger(port(), "127.0.0.6");
    ASSERT_TRUE(stranger.handshake());
    const char prefix[4] = {static_cast<char>(announced >> 24), static_cast<char>(announced >> 16),
                            static_cast<char>(announced >> 8), static_cast<char>(announced)};
    ASSERT_TRUE(stranger.send_raw(std::string_view(prefix, 4)));
    EXPECT_TRUE(stranger.closed_by_host()) << announced;
    EXPECT_FALSE(stranger.timed_out()) << announced;
  }
  {
    // A hello of exactly the greeting's limit is read.
    std::string padded = json{{"hello", {{"device_token", token}, {"login", "boss"}, {"password", "correct horse"}}}}.dump();
    padded.insert(padded.size() - 2, ",\"note\":\"\"");
    padded.insert(padded.size() - 3, std::string(net::kLongestGreeting - padded.size(), 'x'));
    ASSERT_EQ(padded.size(), net::kLongestGreeting);
    WireClient at_limit(port(), "127.0.0.6");
    ASSERT_TRUE(at_limit.handshake());
    ASSERT_TRUE(at_limit.send_frame(padded));
    const auto greeting = at_limit.read_json();
    ASSERT_TRUE(greeting);
    EXPECT_TRUE(greeting->contains("welcome")) << greeting->dump().substr(0, 200);
  }

  // A length cut short is a clean close, logged as a sign-out.
  auto cut = sign_in(token, "boss");
  ASSERT_TRUE(cut->send_raw(std::string("\0\0", 2)));
  cut.reset();
  std::this_thread::sleep_for(300ms);
  const auto events = access_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "signed_out"), 3);
}

TEST_F(HostSession, AnAnswerTooLargeToSendIsRefusedAndTheSessionGoesOn) {
  const auto token = pair_machine();
  add_user("boss", "The Boss", true);
  // 2,200 users with names of 4,000 characters list to about 9 MB. Written by one statement: a
  // password hash for each would take minutes, and the list never shows the hash.
  {
    auto conn = db->lock();
    auto st = conn.prepare(R"(
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2200)
      INSERT INTO users (login, display_name, password_hash)
      SELECT 'user' || i, replace(hex(zeroblob(2000)), '0', 'n') || i, 'x' FROM n)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->run());
  }
  auto client = sign_in(token, "boss");
  const auto refused = client->call("list_users", nullptr, 77);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["id"], 77);
  EXPECT_EQ((*refused)["err"]["code"], "too_large");
  EXPECT_EQ((*refused)["err"]["message"],
            "That answer is too large to send over the network. Narrow it, or do this at the host machine.");
  const auto next = client->call("describe", nullptr, 78);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["id"], 78);
  EXPECT_TRUE(next->contains("ok")) << next->dump().substr(0, 300);
  // The size alone decides: half the users list to about 4.5 MB, which is sent whole.
  {
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("DELETE FROM users WHERE login LIKE 'user%' AND id % 2 = 0"));
  }
  const auto listed = client->call("list_users", nullptr, 79);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["id"], 79);
  ASSERT_TRUE(listed->contains("ok")) << listed->dump().substr(0, 300);
  EXPECT_EQ((*listed)["ok"].size(), 1101u);
  const auto events = access_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "signed_out"), 0);
}

TEST_F(HostSession, RightsAreReadForEveryRequest) {
  const auto token = pair_machine();
  const auto clerk = add_user("clerk", "Clerk", false, true, {{"sales", true, false}});
  auto client = sign_in(token, "clerk");
  const auto code_of = [&](std::string_view command) {
    const auto reply = client->call(command, json::object());
    return reply && reply->contains("err") ? (*reply)["err"]["code"].get<std::string>() : std::string("ok");
  };
  EXPECT_EQ(code_of("create_customer"), "not_permitted");
  EXPECT_EQ(code_of("list_users"), "not_permitted");
  {
    auto conn = db->lock();
    auto st = conn.prepare("UPDATE user_grants SET can_write = 1 WHERE user_id = ?1");
    st->bind(1, clerk);
    ASSERT_TRUE(st->run());
  }
  EXPECT_NE(code_of("create_customer"), "not_permitted") << "a new grant applies at the next request";
  {
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("UPDATE users SET is_admin = 1"));
  }
  EXPECT_NE(code_of("list_users"), "not_permitted");
  {
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("UPDATE users SET is_active = 0"));
  }
  const auto reply = client->call("describe", nullptr, 41);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["id"], 41);
  EXPECT_EQ((*reply)["err"]["code"], "account_disabled");
  EXPECT_EQ((*reply)["err"]["message"], "Your sign-in to this host was turned off. Ask an administrator.");
  EXPECT_TRUE(client->closed_by_host());
}

TEST_F(HostSession, ARevokedMachineIsTurnedAwayMidSession) {
  const auto token = pair_machine();
  add_user("boss", "The Boss", true);
  auto client = sign_in(token, "boss");
  const auto first = client->call("describe", nullptr, 1);
  ASSERT_TRUE(first && first->contains("ok")) << (first ? first->dump() : "");
  {
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("UPDATE paired_devices SET revoked = 1"));
  }
  const auto second = client->call("describe", nullptr, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["id"], 2);
  EXPECT_EQ((*second)["err"]["code"], "device_revoked");
  EXPECT_TRUE(client->closed_by_host());
  auto conn = db->lock();
  auto st = conn.prepare("SELECT detail FROM access_log WHERE event = 'signed_out'");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(*st->get_text(0), "the machine's pairing was revoked");
}

TEST_F(HostSession, SilentPeersAreClosedAtTheirTimeLimitsAndIdleOnesKept) {
  // The host's own limits: 15 seconds for the greeting, 30 for the rest of a frame begun. They are
  // waited out here shortened, in the same ratio.
  EXPECT_EQ(net::session_limits().greeting, 15s);
  EXPECT_EQ(net::session_limits().request_frame, 30s);
  constexpr auto greeting_limit = 3s, frame_limit = 6s;
  net::set_session_limits_for_tests(net::SessionLimits{.greeting = greeting_limit, .request_frame = frame_limit});
  struct RealLimitsAfter {
    ~RealLimitsAfter() { net::set_session_limits_for_tests(std::nullopt); }
  } real_limits_after;
  const auto token = pair_machine();
  add_user("boss", "The Boss", true);
  using Clock = std::chrono::steady_clock;
  // Greeting: nothing after the handshake.
  auto greeting_silent = std::async(std::launch::async, [&] {
    WireClient client(port(), "127.0.0.2", 40s);
    EXPECT_TRUE(client.handshake());
    const auto t = Clock::now();
    EXPECT_TRUE(client.closed_by_host());
    return Clock::now() - t;
  });
  // Request phase: a frame begun and never finished.
  auto stalled = sign_in(token, "boss", "127.0.0.3");
  auto idle = sign_in(token, "boss", "127.0.0.4");
  const auto t = Clock::now();
  ASSERT_TRUE(stalled->send_raw(std::string("\0\0\0\x10{", 5)));
  stalled->set_wait(40s);
  WireClient* stalled_client = stalled.get();
  auto stalled_closed = std::async(std::launch::async, [&] {
    EXPECT_TRUE(stalled_client->closed_by_host());
    return Clock::now() - t;
  });
  const auto greeting_after = greeting_silent.get();
  EXPECT_GE(greeting_after, greeting_limit - 1s);
  EXPECT_LT(greeting_after, greeting_limit + 5s);
  const auto stalled_after = stalled_closed.get();
  EXPECT_GE(stalled_after, frame_limit - 1s);
  EXPECT_LT(stalled_after, frame_limit + 6s);
  // Waiting for the next request has no limit.
  const auto reply = idle->call("describe");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->contains("ok")) << reply->dump();
}

TEST_F(HostSession, GreetingAndSessionPlacesOverRealConnections) {
  const auto limits = [&](auto read) {
    return state->with([&](const auto& host) { return read(host->listener->limits()); });
  };
  const auto settle = [&](auto read, std::size_t want) {
    for (int i = 0; i < 100 && limits(read) != want; ++i) std::this_thread::sleep_for(20ms);
    return limits(read);
  };
  const auto greeting = [](const net::ConnectionLimits& l) { return l.greeting(); };
  const auto live = [](const net::ConnectionLimits& l) { return l.live(); };

  // Peers that connect and say nothing fill only the greeting places of their address: the next
  // one is closed before any TLS is spoken, another address still gets in.
  std::vector<std::unique_ptr<WireClient>> silent;
  for (std::size_t i = 0; i < net::kGreetingPerAddress; ++i) {
    silent.push_back(std::make_unique<WireClient>(port(), "127.0.0.5"));
    ASSERT_TRUE(silent.back()->handshake()) << i;
  }
  WireClient one_more(port(), "127.0.0.5");
  EXPECT_FALSE(one_more.handshake());

  // Meanwhile nine machines sign in from one address: eight are served, the first of them on two
  // connections as a client keeps them, and the ninth is told why it is not.
  add_user("boss", "The Boss", true);
  std::vector<std::string> machines;
  for (int i = 0; i < 9; ++i) {
    machines.push_back(std::string(63, 'a') + static_cast<char>('0' + i));
    ASSERT_TRUE(net::session_store::record_machine(*db, "Desk " + std::to_string(i),
                                                   boundary::wire::token_hash(machines.back())));
  }
  std::vector<std::unique_ptr<WireClient>> signed_in;
  for (int i = 0; i < 8; ++i) signed_in.push_back(sign_in(machines[i], "boss", "127.0.0.6"));
  signed_in.push_back(sign_in(machines[0], "boss", "127.0.0.6"));
  EXPECT_EQ(refused(try_sign_in(machines[8], "boss", "correct horse", "127.0.0.6")),
            "This host already serves 8 machines from your network. Try again when one of them signs out.");
  EXPECT_EQ(settle(live, 9u), 9u);
  EXPECT_EQ(limits([](const net::ConnectionLimits& l) { return l.machines_from("127.0.0.6"); }), 8u);
  signed_in.push_back(sign_in(machines[8], "boss", "127.0.0.7"));
  EXPECT_EQ(settle(greeting, net::kGreetingPerAddress), net::kGreetingPerAddress)
      << "signed-in connections hold no greeting place";

  // A machine gone gives its place at the address back.
  signed_in[3].reset();
  for (int i = 0; i < 50; ++i) {
    if (limits([](const net::ConnectionLimits& l) { return l.machines_from("127.0.0.6"); }) == 7u) break;
    std::this_thread::sleep_for(20ms);
  }
  signed_in.push_back(sign_in(machines[8], "boss", "127.0.0.6"));
  const auto events = access_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "sign_in_refused"), 1);

  // A greeting place freed is taken by the next connection.
  silent.pop_back();
  EXPECT_EQ(settle(greeting, net::kGreetingPerAddress - 1), net::kGreetingPerAddress - 1);
  WireClient again(port(), "127.0.0.5");
  EXPECT_TRUE(again.handshake());
  silent.clear();
  signed_in.clear();
  EXPECT_EQ(settle(live, 0u), 0u);
  EXPECT_EQ(settle(greeting, 1u), 1u);
}

// Hosting again after the test has set what the host is told of each request.
class HostSessionTold : public HostSession {
 protected:
  // The host started again with a signed-in administrator, "boss", whose list of users is long:
  // 300 users with names of 4,000 characters list to about 1.2 MB.
  std::unique_ptr<WireClient> hosted_again_with_many_users() {
    if (!hosting_commands::start_hosting(*company_dir, *state, db, 0, {})) return nullptr;
    const auto token = pair_machine();
    add_user("boss", "The Boss", true);
    if (!db->lock().exec(R"(
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
      INSERT INTO users (login, display_name, password_hash)
      SELECT 'user' || i, replace(hex(zeroblob(2000)), '0', 'n') || i, 'x' FROM n)"))
      return nullptr;
    return sign_in(token, "boss");
  }
};

TEST_F(HostSessionTold, MemoryIsGivenBackAfterALargeAnswer) {
  // Hosting again with the returner the program's set-up gives it, counted.
  hosting_commands::end_hosting(*state);
  auto memory = std::make_shared<app::MemoryReturn>();
  auto large = std::make_shared<std::atomic<int>>(0);
  state->make_after_request = [memory, large] {
    return app::HostState::AfterRequest([memory, large](std::chrono::steady_clock::duration worked, std::size_t answered) {
      if (app::MemoryReturn::large(worked, answered)) ++*large;
      memory->after_call(worked, answered);
    });
  };
  auto client = hosted_again_with_many_users();
  ASSERT_TRUE(client);
  const auto before = memory->returns();
  const auto listed = client->call("list_users", nullptr, 5);
  ASSERT_TRUE(listed && listed->contains("ok"));
  ASSERT_GE(listed->dump().size(), app::MemoryReturn::kLargeReply);
  for (int i = 0; i < 100 && memory->returns() == before; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GE(large->load(), 1);
  EXPECT_GT(memory->returns(), before) << "the remote path gives memory back after a large answer";
}

// What the host is told of each request decides whether memory is given back after it: the
// session's own work on the request, and the size of its answer. A request that waits its turn
// for the connection, as each does behind the others on a busy host, spends that wait asleep: it
// stays small however long it waited; a long answer is large however quickly it was made.
TEST_F(HostSessionTold, ARequestWaitingForTheConnectionIsNoWork) {
  hosting_commands::end_hosting(*state);
  struct Told {
    std::chrono::steady_clock::duration worked;
    std::size_t answered;
  };
  // Told once the reply has gone, so maybe after the client has read it.
  struct Telling {
    std::mutex mutex;
    std::condition_variable came;
    std::vector<Told> told;
  };
  auto telling = std::make_shared<Telling>();
  state->make_after_request = [telling] {
    return app::HostState::AfterRequest([telling](std::chrono::steady_clock::duration worked, std::size_t answered) {
      {
        std::lock_guard g(telling->mutex);
        telling->told.push_back({worked, answered});
      }
      telling->came.notify_all();
    });
  };
  auto client = hosted_again_with_many_users();
  ASSERT_TRUE(client);
  const struct {
    const char* what;
    const char* command;
    bool connection_held;  // by another holder for three times the limit while the request waits
    bool large;
  } cases[] = {
      {"a short answer at once", "describe", false, false},
      {"a short answer after waiting for the connection", "describe", true, false},
      {"a long answer", "list_users", false, true},
  };
  std::uint64_t id = 10;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::size_t before = 0;
    {
      std::lock_guard g(telling->mutex);
      before = telling->told.size();
    }
    std::optional<json> reply;
    if (k.connection_held) {
      std::optional<db::Connection> held(db->lock());
      auto asked = std::async(std::launch::async, [&] { return client->call(k.command, nullptr, id); });
      std::this_thread::sleep_for(3 * app::MemoryReturn::kLargeCall);
      held.reset();
      reply = asked.get();
    } else {
      reply = client->call(k.command, nullptr, id);
    }
    ++id;
    ASSERT_TRUE(reply && reply->contains("ok")) << (reply ? reply->dump() : "no reply");
    std::unique_lock g(telling->mutex);
    // Bounded only so that a host that never tells fails the test rather than hanging it.
    telling->came.wait_for(g, 60s, [&] { return telling->told.size() > before; });
    ASSERT_EQ(telling->told.size(), before + 1) << "the host is told of each request once";
    const auto& request = telling->told.back();
    EXPECT_EQ(app::MemoryReturn::large(request.worked, request.answered), k.large)
        << std::chrono::duration_cast<std::chrono::milliseconds>(request.worked).count() << " ms of work, "
        << request.answered << " bytes";
  }
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

int threads_running() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

TEST(HostStop, EndsOpenSessionsAndFreesThePort) {
  {
    TempDir warm_up;
    (void)fresh_company(warm_up.path());  // the template company is made once per process
  }
  const int fds_before = open_descriptors();
  const int threads_before = threads_running();
  std::uint16_t port = 0;
  {
    TempDir dir;
    std::shared_ptr<db::Database> books = fresh_company(dir.path());
    app::HostState state(books);
    const app::CompanyDir company{dir.path()};
    auto started = hosting_commands::start_hosting(company, state, books, 0, {});
    ASSERT_TRUE(started);
    port = (*started)["port"].get<std::uint16_t>();
    std::vector<std::unique_ptr<WireClient>> silent;
    for (int i = 0; i < 4; ++i) {
      silent.push_back(std::make_unique<WireClient>(port, "127.0.0." + std::to_string(i + 2)));
      ASSERT_TRUE(silent.back()->handshake());
    }
    const auto t = std::chrono::steady_clock::now();
    const auto stopped = hosting_commands::stop_hosting(state, {});
    EXPECT_LT(std::chrono::steady_clock::now() - t, 2s);
    EXPECT_EQ(stopped["hosting"], false);
    for (auto& c : silent) EXPECT_TRUE(c->closed_by_host());
    // The same port can be taken again at once.
    auto again = hosting_commands::start_hosting(company, state, books, port, {});
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_EQ((*again)["port"], port);
    // Starting while hosting reports the running host and binds nothing new.
    auto twice = hosting_commands::start_hosting(company, state, books, 1, {});
    ASSERT_TRUE(twice);
    EXPECT_EQ((*twice)["port"], port);
    hosting_commands::end_hosting(state);
  }
  EXPECT_EQ(open_descriptors(), fds_before);
  EXPECT_EQ(threads_running(), threads_before);
}

TEST(HostStop, StatusAndPairingWhileNotHosting) {
  app::HostState state;
  const auto status = hosting_commands::current_status(state, {});
  EXPECT_EQ(status.dump(),
            R"({"hosting":false,"port":null,"address":null,"fingerprint":null,"tailscale_address":null,"maintenance_holder":null})");
  EXPECT_EQ(hosting_commands::begin_pairing(state).error().to_string(), "Start hosting before pairing a device.");
  hosting_commands::cancel_pairing(state);
  EXPECT_EQ(hosting_commands::stop_hosting(state, {}), status);
}

TEST(HostAddresses, OverlayAddressOnlyOnAnOverlayAdapterInTheSharedRange) {
  const struct {
    const char* adapter;
    const char* address;
    bool found;
  } cases[] = {
      {"Tailscale", "100.101.102.103", true}, {"Tailscale", "100.128.0.1", false}, {"wg0", "100.64.0.5", true},
      {"Ethernet", "100.64.0.5", false},      {"utun3", "100.127.255.255", true},  {"tun0", "100.63.0.1", false},
      {"tailscale0", "fd7a:115c:a1e0::1", false},
  };
  for (const auto& c : cases) {
    const std::vector<net::Adapter> adapters{{"lo", {"127.0.0.1"}}, {c.adapter, {c.address}}};
    const auto found = net::find_overlay_address(adapters);
    EXPECT_EQ(found.has_value(), c.found) << c.adapter << " " << c.address;
    if (c.found) {
      EXPECT_EQ(*found, c.address);
    }
  }
  // The status reports what the probes found, without a port.
  TempDir dir;
  std::shared_ptr<db::Database> books = fresh_company(dir.path());
  app::HostState state(books);
  const net::NetworkProbe probe{.lan_address = [] { return std::optional<std::string>("192.168.1.20"); },
                                .adapters = [] { return std::vector<net::Adapter>{{"tailscale0", {"100.100.1.2"}}}; }};
  auto started = hosting_commands::start_hosting(app::CompanyDir{dir.path()}, state, books, 0, probe);
  ASSERT_TRUE(started);
  EXPECT_EQ((*started)["address"], "192.168.1.20");
  EXPECT_EQ((*started)["tailscale_address"], "100.100.1.2");
  hosting_commands::end_hosting(state);
}

}  // namespace
}  // namespace velquorn::test
