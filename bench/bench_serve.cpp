// The loopback server as the page pays for it. A command that does no work, called 1,000 times
// on one kept-alive connection (the page's round trip), and create_journal_entry posted through
// the server on 1, 4 and 8 connections next to the same command called in process and the floor
// of one durable commit per entry (an entry, its lines and its balances in bare SQL).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/setup.h"
#include "bench_server.h"
#include "bench_support.h"
#include "commands/ledger/ledger_commands.h"
#include "db/database.h"

using namespace velquorn;

namespace {

using bench::require;
using bench::Connection;
using bench::Served;

// --- the page's round trip -------------------------------------------------------------------

Served& noop_server() {
  static Served* served = [] {
    app::CommandTable table;
    table.add("do_nothing", {Area::none, app::Effect::local}, app::CommandKind::Async, []() -> Status { return {}; });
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
    require(journal_entry_service::create_journal_entry(*db, std::move(e)).has_value(), "post");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Post_InProcess)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: an entry, its two lines and the two balances in one transaction of bare SQL, one
// durable commit each. Its statements are prepared once, as the program keeps its own, so the
// floor is the disk's and SQLite's cost of the writes rather than the cost of parsing them.
void BM_Post_OneCommitFloor(benchmark::State& state) {
  auto db = bench::open_company("floor.db");
  auto c = db->lock();
  sqlite3* conn = c.raw();
  const char* texts[] = {
      "BEGIN",
      "INSERT INTO journal_entries (entry_number, entry_date, is_posted) "
      "VALUES (?1, '2024-03-01', 1)",
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
      "credit_amount, line_order) VALUES (last_insert_rowid(), 22, 1.25, 0, 1)",
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
      "credit_amount, line_order) SELECT journal_entry_id, 1, 0, 1.25, 2 FROM "
      "journal_entry_lines WHERE id = last_insert_rowid()",
      "UPDATE accounts SET current_balance = current_balance + 1.25 WHERE id = 22",
      "UPDATE accounts SET current_balance = current_balance - 1.25 WHERE id = 1",
      "COMMIT"};
  std::vector<sqlite3_stmt*> statements;
  for (const char* text : texts) {
    sqlite3_stmt* statement = nullptr;
    require(sqlite3_prepare_v3(conn, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) ==
                SQLITE_OK,
            "floor statement");
    statements.push_back(statement);
  }
  for (auto _ : state) {
    const std::string number = fmt::format("F-{}", ++next_entry);
    require(sqlite3_bind_text(statements[1], 1, number.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK,
            "floor number");
    for (sqlite3_stmt* statement : statements) {
      require(sqlite3_step(statement) == SQLITE_DONE, "floor");
      sqlite3_reset(statement);
    }
  }
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Post_OneCommitFloor)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Which trees a posting writes, page by page: entries posted one commit each on a company of
// their own, the file's log emptied first, then each frame the commits added to it counted by the
// table or index its page belongs to (SQLite's dbstat). The command (0) beside the floor's bare
// statements (1), on the same kind of company, with the same connection objects. Prints each
// tree's pages per entry to stderr, and the whole as "pages_per_entry".
void BM_Post_PagesByTree(benchmark::State& state) {
  const bool floor = state.range(0) != 0;
  constexpr int kPosted = 8;
  static int round = 0;
  auto db = bench::open_company(fmt::format("pages-{}.db", round++).c_str());
  std::vector<sqlite3_stmt*> statements;
  const auto exec = [&](const char* sql) {
    auto c = db->lock();
    require(sqlite3_exec(c.raw(), sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
  };
  if (floor) {
    auto c = db->lock();
    const char* texts[] = {
        "BEGIN",
        "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES (?1, '2024-03-01', 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES (last_insert_rowid(), 22, 1.25, 0, 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT journal_entry_id, 1, 0, 1.25, 2 FROM journal_entry_lines WHERE id = last_insert_rowid()",
        "UPDATE accounts SET current_balance = current_balance + 1.25 WHERE id = 22",
        "UPDATE accounts SET current_balance = current_balance - 1.25 WHERE id = 1",
        "COMMIT"};
    for (const char* text : texts) {
      sqlite3_stmt* statement = nullptr;
      require(sqlite3_prepare_v2(c.raw(), text, -1, &statement, nullptr) == SQLITE_OK, "floor statement");
      statements.push_back(statement);
    }
  }
  const auto post = [&](int n) {
    if (!floor) {
      auto e = json::parse(entry_json(n))["entry"].get<models::JournalEntry>();
      require(journal_entry_service::create_journal_entry(*db, std::move(e)).has_value(), "post");
      return;
    }
    auto c = db->lock();
    const std::string number = fmt::format("F-{}", n);
    require(sqlite3_bind_text(statements[1], 1, number.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK, "number");
    for (sqlite3_stmt* statement : statements) {
      require(sqlite3_step(statement) == SQLITE_DONE, "floor");
      sqlite3_reset(statement);
    }
  };
  // A first posting outside the count, so that neither way counts the pages a first write of a
  // new file makes (the trees' first leaves).
  post(++next_entry);
  std::map<std::string, double> by_tree;
  double frames = 0;
  for (auto _ : state) {
    exec("PRAGMA wal_autocheckpoint = 0");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    for (int i = 0; i < kPosted; ++i) post(++next_entry);
    // The frames of the log: a 32-byte header, then per frame 24 bytes (the page's number first,
    // big-endian) and the page.
    std::ifstream wal(db->path().string() + "-wal", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
    const auto be32 = [&](std::size_t at) {
      return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
             (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    require(bytes.size() >= 32, "the log's header");
    const std::size_t page = be32(8);
    std::map<std::uint32_t, int> pages;
    for (std::size_t at = 32; at + 24 + page <= bytes.size(); at += 24 + page) ++pages[be32(at)];
    std::map<std::uint32_t, std::string> names;
    {
      auto c = db->lock();
      sqlite3_stmt* st = nullptr;
      require(sqlite3_prepare_v2(c.raw(), "SELECT pageno, name FROM dbstat", -1, &st, nullptr) == SQLITE_OK, "dbstat");
      while (sqlite3_step(st) == SQLITE_ROW)
        names[static_cast<std::uint32_t>(sqlite3_column_int64(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      sqlite3_finalize(st);
    }
    for (const auto& [number, times] : pages) {
      const auto it = names.find(number);
      by_tree[it == names.end() ? std::string("(free list)") : it->second] += times;
      frames += times;
    }
    exec("PRAGMA wal_autocheckpoint = 1000");
  }
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  const double posted = static_cast<double>(kPosted * state.iterations());
  std::fprintf(stderr, "%s: pages per entry by tree\n", floor ? "floor" : "create_journal_entry");
  std::vector<std::pair<double, std::string>> ranked;
  for (const auto& [tree, n] : by_tree) ranked.emplace_back(n / posted, tree);
  std::ranges::sort(ranked, std::greater<>());
  for (const auto& [n, tree] : ranked) std::fprintf(stderr, "  %6.2f  %s\n", n, tree.c_str());
  state.counters["pages_per_entry"] = frames / posted;
}
BENCHMARK(BM_Post_PagesByTree)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
