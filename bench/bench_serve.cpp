// The loopback server as the page pays for it. A command that does no work, called 1,000 times
// on one kept-alive connection (the page's round trip), and create_journal_entry posted through
// the server on 1, 4 and 8 connections next to the same command called in process and the floor
// of one durable commit per entry (an entry, its lines and its balances in bare SQL).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/embedded_page.h"
#include "app/serve.h"
#include "app/setup.h"
#include "bench_support.h"
#include "commands/ledger/ledger_commands.h"
#include "db/database.h"

using namespace velquorn;

namespace {

using bench::require;

// A loopback server on its own thread, serving `table`'s commands.
class Served {
 public:
  Served(app::CommandTable table, std::function<void(app::StateRegistry&)> states)
      : table_(std::move(table)) {
    states(states_);
    table_.freeze();
    dispatcher_ = std::make_unique<app::Dispatcher>(table_, states_);
    server_ = std::make_unique<app::LoopbackServer>(*dispatcher_, app::embedded_page());
    require(server_->bind(0).has_value(), "bind");
    runner_ = std::thread([this] { (void)server_->run(); });
    cookie_ = server_->cookie_name() + "=" + server_->token();
  }
  int port() const { return server_->port(); }
  const std::string& cookie() const { return cookie_; }
  app::StateRegistry& states() { return states_; }

 private:
  app::StateRegistry states_;
  app::CommandTable table_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
  std::unique_ptr<app::LoopbackServer> server_;
  std::thread runner_;
  std::string cookie_;
};

// A kept-alive connection as a browser holds it: Nagle off, each request in one write.
class Connection {
 public:
  Connection(int port, std::string cookie) : cookie_(std::move(cookie)), port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    require(connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "connect");
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~Connection() { close(fd_); }

  // Posts one call and reads its answer; gives the status.
  int call(std::string_view command, std::string_view body, std::string* answer = nullptr) {
    const std::string request = fmt::format(
        "POST /ipc/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: http://127.0.0.1:{}\r\n"
        "Cookie: {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
        command, port_, port_, cookie_, body.size(), body);
    require(send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size()),
            "send");
    in_.clear();
    std::size_t head_end = std::string::npos, length = 0;
    for (;;) {
      char buf[16384];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      require(n > 0, "the server closed the connection");
      in_.append(buf, static_cast<std::size_t>(n));
      if (head_end == std::string::npos) {
        head_end = in_.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        const auto at = in_.find("Content-Length: ");
        require(at != std::string::npos && at < head_end, "no Content-Length");
        length = std::stoul(in_.substr(at + 16));
      }
      if (in_.size() >= head_end + 4 + length) break;
    }
    if (answer) *answer = in_.substr(head_end + 4, length);
    return std::stoi(in_.substr(9, 3));
  }

 private:
  std::string cookie_;
  int port_;
  int fd_ = -1;
  std::string in_;
};

// --- the page's round trip -------------------------------------------------------------------

Served& noop_server() {
  static Served* served = [] {
    app::CommandTable table;
    table.add("do_nothing", app::CommandKind::Async, []() -> Status { return {}; });
    return new Served(std::move(table), [](app::StateRegistry&) {});
  }();
  return *served;
}

void BM_RoundTrip_NoOpCommand(benchmark::State& state) {
  Served& s = noop_server();
  Connection conn(s.port(), s.cookie());
  for (auto _ : state) require(conn.call("do_nothing", "{}") == 200, "do_nothing");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTrip_NoOpCommand)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- posting ---------------------------------------------------------------------------------

std::atomic<int> next_entry{0};

std::string entry_json(int n) {
  const int cents = 100 + n % 90'000;
  return fmt::format(
      R"({{"entry":{{"entry_number":"S-{:07}","entry_date":"2024-03-{:02}","is_posted":true,)"
      R"("lines":[{{"account_id":{},"debit_amount":{}.{:02}}},)"
      R"({{"account_id":{},"credit_amount":{}.{:02}}}]}}}})",
      n, 1 + n % 28, 22, cents / 100, cents % 100, 1, cents / 100, cents % 100);
}

// The program's own command table on a company of its own.
Served& company_server() {
  static Served* served = new Served(app::build_command_table(), [](app::StateRegistry& states) {
    const auto root = bench::scratch_dir() / "data";
    std::filesystem::create_directories(root / "company");
    auto set_up = app::setup_app_in(states, root / "company", root);
    if (!set_up) std::fprintf(stderr, "%s\n", set_up.error().to_string().c_str());
    require(set_up.has_value(), "set-up");
  });
  return *served;
}

void BM_Post_ThroughServer(benchmark::State& state) {
  Served& s = company_server();
  Connection conn(s.port(), s.cookie());
  for (auto _ : state) {
    std::string answer;
    if (conn.call("create_journal_entry", entry_json(++next_entry), &answer) != 200) {
      state.SkipWithError(answer.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Post_ThroughServer)->Threads(1)->Threads(4)->Threads(8)->Iterations(250)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same command without the server, on the same company.
void BM_Post_InProcess(benchmark::State& state) {
  Served& s = company_server();
  auto db = s.states().find<db::Database>();
  require(db != nullptr, "the company");
  for (auto _ : state) {
    auto e = json::parse(entry_json(++next_entry))["entry"].get<models::JournalEntry>();
    require(ledger_commands::create_journal_entry(*db, std::move(e)).has_value(), "post");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Post_InProcess)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: an entry, its two lines and the two balances in one transaction of bare SQL, one
// durable commit each.
void BM_Post_OneCommitFloor(benchmark::State& state) {
  auto db = bench::open_company("floor.db");
  auto c = db->lock();
  sqlite3* conn = c.raw();
  for (auto _ : state) {
    const int n = ++next_entry;
    const std::string sql = fmt::format(
        "BEGIN;"
        "INSERT INTO journal_entries (entry_number, entry_date, is_posted) "
        "VALUES ('F-{0}', '2024-03-01', 1);"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
        "credit_amount, line_order) VALUES (last_insert_rowid(), 22, 1.25, 0, 1);"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
        "credit_amount, line_order) SELECT journal_entry_id, 1, 0, 1.25, 2 FROM "
        "journal_entry_lines WHERE id = last_insert_rowid();"
        "UPDATE accounts SET current_balance = current_balance + 1.25 WHERE id = 22;"
        "UPDATE accounts SET current_balance = current_balance - 1.25 WHERE id = 1;"
        "COMMIT;",
        n);
    require(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "floor");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Post_OneCommitFloor)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
