// A long call through `velquorn --serve` whose client goes away part way (the page closed, its
// fetch called off): the import stops at its next row instead of running on to the end, keeps the
// rows it had finished, and the server goes on answering.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app_serve/serve_child.h"
#include "common/json.h"
#include "db/database.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;
using namespace std::chrono_literals;

// Sends one command call and answers the open socket, unread.
int send_call_unread(int port, const std::string& cookie, const std::string& name, const std::string& body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  const std::string request = fmt::format(
      "POST /ipc/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nCookie: {}\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      name, port, cookie, body.size(), body);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const auto n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return fd;
}

TEST(AbandonedCallServe, AnImportWhoseClientHasGoneStopsAtItsNextRow) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  Serving s = start_serving(appdata, dir / "stderr.txt");
  ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
  const std::string cookie = visit_for_cookie(s);
  ASSERT_FALSE(cookie.empty());
  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(30);
  ASSERT_TRUE(client.Post("/ipc/get_accounts", {{"Cookie", cookie}}, "{}", "application/json"));
  const fs::path file = company_file(appdata);
  ASSERT_FALSE(file.empty());
  auto books = db::Database::open_reader(file.string());
  ASSERT_TRUE(books);
  const auto customers = [&] { return test::query_int(**books, "SELECT count(*) FROM customers"); };
  const std::int64_t before = customers();

  // Far more rows than are written in the few moments the client waits.
  constexpr int kRows = 20'000;
  std::string csv = "company_name\n";
  for (int i = 0; i < kRows; ++i) csv += fmt::format("Abandoned {}\n", i);
  const json args = {{"entityType", "customers"},
                     {"content", csv},
                     {"mappings", json::array({{{"source_index", 0},
                                                 {"source_header", "company_name"},
                                                 {"target_field", "company_name"}}})}};
  const int fd = send_call_unread(s.port, cookie, "execute_import", args.dump());
  ASSERT_GE(fd, 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (customers() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_GT(customers(), before) << "the import never started";
  close(fd);

  // It stops at its next row: the count settles well short of the file.
  std::int64_t last = customers();
  bool settled = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1s);
    const std::int64_t now = customers();
    if (now == last) {
      settled = true;
      break;
    }
    last = now;
  }
  EXPECT_TRUE(settled) << "the import ran on after its client had gone";
  EXPECT_LT(last - before, kRows / 2);

  // The rows it finished are whole, and the server answers the next call.
  auto next = client.Post("/ipc/get_customers", {{"Cookie", cookie}}, "{}", "application/json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
  kill(s.child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");
}

}  // namespace
}  // namespace velquorn::app
