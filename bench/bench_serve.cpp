// The loopback server as the page pays for it. A command that does no work, called 1,000 times
// on one kept-alive connection (the page's round trip), and create_journal_entry posted through
// the server on 1, 4 and 8 connections next to the same command called in process and the floor
// of one durable commit per entry (an entry, its lines and its balances in bare SQL).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    require(ledger_commands::create_journal_entry(*db, std::move(e)).has_value(), "post");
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

}  // namespace
