// The loopback server in this process: the token visit, the 403 gate in front of everything,
// the page, and the command channel's answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/embedded_page.h"
#include "app/serve.h"
#include "app_serve/serve_child.h"

namespace velquorn::app {
namespace {

struct Calls {
  std::atomic<int> count = 0;
};

// A plain TCP connection to the server, for requests exactly as written and for clients that
// misbehave.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  RawConnection(RawConnection&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  RawConnection(const RawConnection&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool send_text(std::string_view text) {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What one read brings within the time: "" on timeout, "<closed>" when the server closed.
  std::string read_once(std::chrono::milliseconds within) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(within.count())) <= 0) return "";
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return "<closed>";
    return std::string(buf, static_cast<std::size_t>(n));
  }
  // Everything until the server closes the connection (or the time is up).
  std::string read_to_end(std::chrono::milliseconds within) {
    std::string all;
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return all;
      std::string part = read_once(left);
      if (part == "<closed>") return all;
      all += part;
    }
  }
  // True once the server has answered or closed its end: a client in the middle of its request
  // hears nothing else.
  bool server_spoke() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
};

class LoopbackServerTest : public ::testing::Test {
 protected:
  virtual ConnectionLimits limits() const { return {}; }
  void SetUp() override {
    states.manage(calls);
    table.add(
        "ping", {Area::sales, Effect::read}, CommandKind::Sync,
        [](Calls& c) {
          ++c.count;
          return std::string("pong");
        },
        state<Calls>("db"));
    table.add(
        "echo_id", {Area::sales, Effect::read}, CommandKind::Async,
        [](Calls& c, std::int64_t id) {
          ++c.count;
          return id;
        },
        state<Calls>("db"), arg<std::int64_t>("id"));
    table.add("refuse", {Area::sales, Effect::read}, CommandKind::Async,
              []() -> Status { return fail(AppError::not_found("Invoice 9 does not exist")); });
    table.freeze();
    dispatcher = std::make_unique<Dispatcher>(table, states);
    server = std::make_unique<LoopbackServer>(*dispatcher, embedded_page(), limits());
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
  // A request with the right Host and cookie; `extra` holds further header lines.
  std::string request(const std::string& method, const std::string& target,
                      const std::string& extra = "", const std::string& body = "") const {
    return method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie +
           "\r\n" + extra + "\r\n" + body;
  }
  std::string ping() const {
    return request("POST", "/ipc/ping", "Content-Type: application/json\r\nContent-Length: 2\r\n",
                   "{}");
  }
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
  // Documents carry the policy header, longer than the HTTP library's client reads.
  const std::string cookie_line = "Cookie: " + cookie + "\r\n";
  auto entry = test_serve::raw_get(server->port(), "/", cookie_line);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->status, 200);
  EXPECT_EQ(entry->header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(entry->header("Content-Security-Policy"), embedded_page().policy());
  EXPECT_EQ(entry->body, embedded_page().answer("/index.html")->body);

  // A reload on one of the page's routes gets the entry document.
  auto route = test_serve::raw_get(server->port(), "/customers/12/edit", cookie_line);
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
  auto same = test_serve::raw_get(server->port(), "/", cookie_line + "Origin: " + origin() + "\r\n");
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

TEST_F(LoopbackServerTest, ABodyNestedTooDeepIsRefusedBeforeAnyCommand) {
  // {"id": 41, "x": [[...]]} with the lists `depth` deep inside the object.
  const auto body = [](std::size_t depth) {
    return R"({"id":41,"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  const std::string refusal =
      R"("invalid JSON body: the text holds lists or objects nested more than 64 levels deep")";
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {body(63), 200, "41"},
      {body(64), 400, refusal},
      // About 10 KB of request that once ended the whole process.
      {body(5000), 400, refusal},
      {std::string(5000, '[') + std::string(5000, ']'), 400, refusal},
      // Refused as soon as the limit is passed, before the text ends.
      {std::string(20000, '['), 400, refusal},
  };
  for (const auto& c : cases) {
    auto r = client->Post("/ipc/echo_id", with_cookie(), c.body, "application/json");
    ASSERT_TRUE(r) << c.body.size();
    EXPECT_EQ(r->status, c.status) << c.body.size();
    EXPECT_EQ(r->body, c.answer) << c.body.size();
  }
  EXPECT_EQ(calls->count.load(), 1);
  auto after = client->Post("/ipc/ping", with_cookie(), "{}", "application/json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, R"("pong")");
}

TEST_F(LoopbackServerTest, RedirectsNeverNameAnotherHost) {
  // Browsers read "\" as "/" and drop tabs: each of these would lead away from this server if
  // the path were sent back as it came.
  struct Case {
    std::string path;
    std::string location;
  };
  const Case cases[] = {
      {"/\\evil.example/", "/"},
      {"/\\\\evil.example", "/"},
      {"/%5Cevil.example/", "/%5Cevil.example/"},
      {"/%2F%2Fevil.example", "/%2F%2Fevil.example"},
      {"///evil.example", "/evil.example"},
      {"/a/\\evil.example", "/"},
      {"/customers/12", "/customers/12"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn.send_text("GET " + c.path + "?token=" + server->token() +
                               " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"));
    const std::string answer = conn.read_to_end(std::chrono::seconds(10));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 303 ")) << c.path << "\n" << answer;
    EXPECT_NE(answer.find("\r\nLocation: " + c.location + "\r\n"), std::string::npos)
        << c.path << "\n" << answer;
  }
}

TEST_F(LoopbackServerTest, ACallWithoutALengthIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::string headers;
  };
  const Case cases[] = {
      {"no Content-Length", "Content-Type: application/json\r\n"},
      {"chunked", "Transfer-Encoding: chunked\r\n"},
      {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    ASSERT_TRUE(conn.ok());
    // The body follows and the connection stays open: only the refusal can end this call.
    ASSERT_TRUE(conn.send_text(request("POST", "/ipc/ping", c.headers)));
    const std::string answer = conn.read_to_end(std::chrono::seconds(10));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 411 ")) << c.what << "\n" << answer;
    EXPECT_TRUE(answer.ends_with(
        "\r\n\r\n\"a command call needs a Content-Length header (and no Transfer-Encoding)\""))
        << c.what << "\n" << answer;
    EXPECT_NE(answer.find("Content-Type: application/json"), std::string::npos) << c.what;
  }
  EXPECT_EQ(calls->count.load(), 0);
}

TEST_F(LoopbackServerTest, AKeptAliveConnectionCarriesEveryCallInOneSegment) {
  RawConnection conn(server->port());
  ASSERT_TRUE(conn.ok());
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(conn.send_text(ping())) << "call " << i;
    // The status line, headers and body leave in one write, so the first read has them all:
    // a body written on its own would wait for the client's delayed ACK.
    const std::string answer = conn.read_once(std::chrono::seconds(10));
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << "call " << i << "\n" << answer;
    ASSERT_TRUE(answer.ends_with("\r\n\r\n\"pong\"")) << "call " << i << "\n" << answer;
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << "call " << i;
  }
  EXPECT_EQ(calls->count.load(), 40);
  // Two requests sent together are both answered, in order.
  ASSERT_TRUE(conn.send_text(ping() + ping()));
  std::string both;
  while (both.find("\"pong\"", both.find("\"pong\"") + 1) == std::string::npos) {
    const std::string part = conn.read_once(std::chrono::seconds(10));
    ASSERT_FALSE(part.empty() || part == "<closed>") << both;
    both += part;
  }
  EXPECT_EQ(calls->count.load(), 42);
}

TEST_F(LoopbackServerTest, ARefusedRequestEndsItsConnection) {
  // The gate answers before the body is read; the connection must not read that body as the
  // next request.
  RawConnection conn(server->port());
  ASSERT_TRUE(conn.ok());
  const std::string smuggled = ping();
  ASSERT_TRUE(conn.send_text("POST /ipc/ping HTTP/1.1\r\nHost: " + host() +
                             "\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" +
                             smuggled));
  const std::string answer = conn.read_to_end(std::chrono::seconds(10));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 ")) << answer;
  EXPECT_EQ(answer.find("pong"), std::string::npos) << answer;
  EXPECT_EQ(calls->count.load(), 0);
}

// Limits for slow clients: a head deadline of `head`; every other wait far beyond the test.
ConnectionLimits slow_client_limits(std::chrono::milliseconds head) {
  return {.max_connections = 16,
          .head_timeout = head,
          .io_timeout = std::chrono::seconds(60),
          .idle_timeout = std::chrono::seconds(60)};
}

// A head deadline short enough to be reached within the test.
class SlowClientTest : public LoopbackServerTest {
 protected:
  ConnectionLimits limits() const override {
    return slow_client_limits(std::chrono::milliseconds(300));
  }
};

TEST_F(SlowClientTest, HeadersThatComeTooSlowlyEndTheConnection) {
  RawConnection conn(server->port());
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn.send_text("POST /ipc/ping HTTP/1.1\r\nX-Slow: "));
  // One byte every 20 ms would take 4 s; each byte comes well within any per-read timeout.
  bool cut = false;
  for (int i = 0; i < 200 && !cut; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cut = !conn.send_text("a") || conn.server_spoke();
  }
  EXPECT_TRUE(cut) << "the server kept reading a request head for 4 s";
  EXPECT_EQ(calls->count.load(), 0);
}

// A crowd of slow clients larger than the connection limit, with a head deadline far beyond the
// callers' patience: only making room for new connections lets the calls through.
class CrowdTest : public LoopbackServerTest {
 protected:
  ConnectionLimits limits() const override { return slow_client_limits(std::chrono::seconds(60)); }
};

TEST_F(CrowdTest, ManySlowConnectionsDoNotKeepCallsOut) {
  // 500 connections that send part of a request head and then nothing.
  std::vector<RawConnection> slow;
  for (int i = 0; i < 500; ++i) {
    slow.emplace_back(server->port());
    ASSERT_TRUE(slow.back().ok()) << i;
    ASSERT_TRUE(slow.back().send_text("POST /ipc/ping HTTP/1.1\r\nHost: " + host() + "\r\n"));
  }
  // Ordinary calls, each on a new connection, with a patience far below the head deadline.
  httplib::Client quick("127.0.0.1", server->port());
  quick.set_connection_timeout(5);
  quick.set_read_timeout(5);
  for (int i = 0; i < 11; ++i) {
    auto r = quick.Post("/ipc/ping", with_cookie(), "{}", "application/json");
    ASSERT_TRUE(r) << "call " << i << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"("pong")");
  }
  EXPECT_EQ(calls->count.load(), 11);
}

TEST_F(SlowClientTest, StopDoesNotWaitForClients) {
  // One connection in the middle of a body, one kept alive and idle.
  RawConnection body(server->port());
  ASSERT_TRUE(body.ok());
  ASSERT_TRUE(body.send_text(request("POST", "/ipc/ping", "Content-Length: 100\r\n", "{\"a\":")));
  RawConnection idle(server->port());
  ASSERT_TRUE(idle.ok());
  ASSERT_TRUE(idle.send_text(ping()));
  ASSERT_NE(idle.read_once(std::chrono::seconds(10)).find("pong"), std::string::npos);

  const auto start = std::chrono::steady_clock::now();
  server->stop();
  runner.join();
  // Both would otherwise hold the server for their 60 s timeouts.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(body.read_to_end(std::chrono::seconds(10)).find("pong"), std::string::npos);
  runner = std::thread([] {});  // TearDown joins it
}

}  // namespace
}  // namespace velquorn::app
