// The loopback server in this process: the token visit, the 403 gate in front of everything,
// the page, and the command channel's answers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/embedded_page.h"
#include "app/serve.h"

namespace velquorn::app {
namespace {

struct Calls {
  std::atomic<int> count = 0;
};

class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states.manage(calls);
    table.add(
        "ping", CommandKind::Sync,
        [](Calls& c) {
          ++c.count;
          return std::string("pong");
        },
        state<Calls>("db"));
    table.add(
        "echo_id", CommandKind::Async,
        [](Calls& c, std::int64_t id) {
          ++c.count;
          return id;
        },
        state<Calls>("db"), arg<std::int64_t>("id"));
    table.add("refuse", CommandKind::Async,
              []() -> Status { return fail(AppError::not_found("Invoice 9 does not exist")); });
    table.freeze();
    dispatcher = std::make_unique<Dispatcher>(table, states);
    server = std::make_unique<LoopbackServer>(*dispatcher, embedded_page());
    ASSERT_TRUE(server->bind(0));
    ASSERT_GT(server->port(), 0);
    runner = std::thread([this] { EXPECT_TRUE(server->run()); });
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_connection_timeout(10);
    client->set_read_timeout(10);
    cookie = server->cookie_name() + "=" + server->token();
  }
  void TearDown() override {
    server->stop();
    runner.join();
  }

  httplib::Headers with_cookie(httplib::Headers h = {}) const {
    h.emplace("Cookie", cookie);
    return h;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
  std::string origin() const { return "http://" + host(); }

  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  StateRegistry states;
  CommandTable table;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<LoopbackServer> server;
  std::thread runner;
  std::unique_ptr<httplib::Client> client;
  std::string cookie;
};

TEST_F(LoopbackServerTest, StartLineAndToken) {
  EXPECT_EQ(server->token().size(), 64u);
  EXPECT_EQ(server->token().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(serving_line(server->port(), server->token()),
            "Velquorn is serving at http://127.0.0.1:" + std::to_string(server->port()) +
                "/?token=" + server->token());
  EXPECT_EQ(server->address(),
            "http://127.0.0.1:" + std::to_string(server->port()) + "/?token=" + server->token());
  // Another server draws another token.
  LoopbackServer other(*dispatcher, embedded_page());
  ASSERT_TRUE(other.bind(0));
  EXPECT_NE(other.token(), server->token());
  other.stop();
  EXPECT_TRUE(other.run());  // stopped before it ran: returns at once
}

TEST_F(LoopbackServerTest, TheTokenVisitSetsTheCookieAndDropsTheQuery) {
  struct Case {
    std::string target;
    std::string location;
  };
  const std::string t = server->token();
  const Case cases[] = {
      {"/?token=" + t, "/"},
      {"/invoices/7?token=" + t + "&tab=lines", "/invoices/7"},
      // Never a redirect to another host.
      {"//evil.example/x?token=" + t, "/evil.example/x"},
  };
  for (const auto& c : cases) {
    auto r = client->Get(c.target.c_str());
    ASSERT_TRUE(r) << c.target;
    EXPECT_EQ(r->status, 303) << c.target;
    EXPECT_EQ(r->get_header_value("Location"), c.location) << c.target;
    EXPECT_EQ(r->get_header_value("Set-Cookie"), cookie + "; Path=/; HttpOnly; SameSite=Strict");
  }
}

TEST_F(LoopbackServerTest, ForbiddenRequestsReachNoCommand) {
  const std::string port = std::to_string(server->port());
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;
  };
  const std::vector<Case> cases = {
      {"page without cookie", "GET", "/", {}},
      {"asset without cookie", "GET", "/assets/x.js", {}},
      {"command without cookie", "POST", "/ipc/ping", {}},
      {"wrong token", "GET", "/?token=" + std::string(64, '0'), {}},
      {"wrong cookie",
       "POST",
       "/ipc/ping",
       {{"Cookie", server->cookie_name() + "=" + std::string(64, 'a')}}},
      {"cookie of another port",
       "POST",
       "/ipc/ping",
       {{"Cookie", "velquorn-1=" + server->token()}}},
      {"localhost as host", "POST", "/ipc/ping", with_cookie({{"Host", "localhost:" + port}})},
      {"foreign host", "GET", "/", with_cookie({{"Host", "evil.example"}})},
      {"foreign host with the token",
       "GET",
       "/?token=" + server->token(),
       {{"Host", "evil.example:" + port}}},
      {"foreign origin", "POST", "/ipc/ping", with_cookie({{"Origin", "http://evil.example"}})},
      {"opaque origin", "POST", "/ipc/ping", with_cookie({{"Origin", "null"}})},
      {"another port's origin", "POST", "/ipc/ping",
       with_cookie({{"Origin", "http://127.0.0.1:1"}})},
      {"https origin", "POST", "/ipc/ping", with_cookie({{"Origin", "https://" + host()}})},
  };
  for (const auto& c : cases) {
    httplib::Result r = std::string(c.method) == "GET"
                            ? client->Get(c.path.c_str(), c.headers)
                            : client->Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 403) << c.what;
    EXPECT_FALSE(r->has_header("Set-Cookie")) << c.what;
  }
  EXPECT_EQ(calls->count.load(), 0);
}

TEST_F(LoopbackServerTest, ServesThePage) {
  auto entry = client->Get("/", with_cookie());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->status, 200);
  EXPECT_EQ(entry->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(entry->get_header_value("Content-Security-Policy"), embedded_page().policy());
  EXPECT_EQ(entry->body, embedded_page().answer("/index.html")->body);

  // A reload on one of the page's routes gets the entry document.
  auto route = client->Get("/customers/12/edit", with_cookie());
  ASSERT_TRUE(route);
  EXPECT_EQ(route->status, 200);
  EXPECT_EQ(route->body, entry->body);

  for (const auto& f : embedded_files()) {
    if (!f.path.ends_with(".js")) continue;
    auto script = client->Get(std::string(f.path).c_str(), with_cookie());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(script->has_header("Content-Security-Policy"));
    EXPECT_EQ(script->body, *brotli_decode(f.brotli));
  }
  // The same origin may send its Origin header.
  auto same = client->Get("/", with_cookie({{"Origin", origin()}}));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 200);
}

TEST_F(LoopbackServerTest, CommandChannelAnswers) {
  struct Case {
    std::string path;
    std::string body;
    const char* type;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"/ipc/ping", "{}", "application/json", 200, R"("pong")"},
      {"/ipc/ping", "", "application/json", 200, R"("pong")"},
      {"/ipc/echo_id", R"({"id": 41})", "application/json", 200, "41"},
      {"/ipc/echo_id", R"({"id": 41})", "text/plain", 200, "41"},
      {"/ipc/echo_id", "{}", "application/json", 400,
       R"("invalid args `id` for command `echo_id`: command echo_id missing required key id")"},
      {"/ipc/echo_id", "\x01\x02", "application/octet-stream", 400,
       R"("invalid args `id` for command `echo_id`: command echo_id expected a value for key id but the IPC call used a bytes payload")"},
      {"/ipc/refuse", "{}", "application/json", 400, R"("Not found: Invoice 9 does not exist")"},
      {"/ipc/no_such_command", "{}", "application/json", 400,
       R"("Command no_such_command not found")"},
      {"/ipc/", "{}", "application/json", 400, R"("Command  not found")"},
      {"/ipc/Ping", "{}", "application/json", 400, R"("Command Ping not found")"},
  };
  for (const auto& c : cases) {
    auto r = client->Post(c.path.c_str(), with_cookie({{"Origin", origin()}}), c.body, c.type);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(r->body, c.answer) << c.path << " " << c.body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.path;
  }
  auto broken = client->Post("/ipc/echo_id", with_cookie(), "{\"id\":", "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);
  EXPECT_TRUE(broken->body.starts_with("\"invalid JSON body: ")) << broken->body;
  EXPECT_EQ(calls->count.load(), 4);

  auto get = client->Get("/ipc/ping", with_cookie());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(calls->count.load(), 4);
}

}  // namespace
}  // namespace velquorn::app
