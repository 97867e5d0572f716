// The server's memory on large books, as `velquorn --serve` holds it: the program's command table
// and loopback server over a company of 250,000 entries (about 1,000,000 lines, 200 accounts,
// 2022-2024). The books are written by a child process before the server starts, so the server's
// own figures start from a freshly opened company.
//
// Each benchmark runs once and reports, in MiB, the resident size when it starts ("before_MiB"),
// its high-water mark while it ran ("peak_MiB", reset when it starts) and the resident size when
// its last call has been answered ("after_MiB"), with the CPU time of every thread of the process
// meanwhile ("process_cpu_ms"). Idle, one call of each report, then a series of big screens (the
// whole journal, the general ledger of a month and of a year, comparatives, the exports answered
// as replies), the longest of them also run in this process on the same company, then the windows
// of a register of 205,000 lines written beside the ledger.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/commands.h"
#include "app/setup.h"
#include "bench_server.h"
#include "bench_support.h"
#include "common/json.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "services/banking/register_listing.h"
#include "services/reports/cash_days_filing.h"

using namespace velquorn;

namespace {

using bench::Connection;
using bench::require;
using bench::Served;

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == field) {
      in >> value;
      return value;
    }
    std::getline(in, key);
  }
  return 0;
}
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// A bank register of kRegisterLines checks and deposits on a bank account of its own, with a
// statement to reconcile after its last line (none of them cleared), written beside the ledger;
// the ids the calls name are left in `ids` ("<bank account> <reconciliation>") for the parent.
constexpr int kRegisterLines = 205'000;
struct RegisterIds {
  std::int64_t bank_account = 0;
  std::int64_t reconciliation = 0;
};
RegisterIds register_ids;

bool write_long_register(db::Database& db, const std::filesystem::path& ids) {
  auto c = db.lock();
  auto run = [&](const std::string& sql) { return c.exec(sql).has_value(); };
  auto id_of = [&](const char* number) {
    auto st = c.prepare("SELECT id FROM accounts WHERE account_number = ?1");
    if (!st) return std::int64_t{0};
    st->bind_all(std::string(number));
    auto row = st->step();
    return row && *row ? st->get_int64(0).value_or(0) : 0;
  };
  if (!run("BEGIN")) return false;
  if (!run("INSERT INTO accounts (account_number, name, account_type_id) SELECT '1090', 'Long Checking', "
           "account_type_id FROM accounts WHERE account_number = '1010'"))
    return false;
  bench::RegisterAccounts accounts{0, c.last_insert_rowid(), id_of("4000"), id_of("6200")};
  if (!run(fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id, current_balance) "
                       "VALUES ('Long Checking', 'checking', {}, 0)", accounts.ledger)))
    return false;
  accounts.bank_account = c.last_insert_rowid();
  if (!run(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                       "beginning_balance, status) VALUES ({}, '2024-12-31', 0, 0, 'draft')", accounts.bank_account)))
    return false;
  const auto reconciliation = c.last_insert_rowid();
  bench::write_register_lines(c, accounts, kRegisterLines, "BR-L");
  if (!run("COMMIT")) return false;
  std::ofstream(ids) << accounts.bank_account << ' ' << reconciliation << '\n';
  return accounts.income != 0 && accounts.expense != 0;
}

// The company folder, its books written by a child so that none of the writing stays in this
// process's heap.
std::filesystem::path written_company() {
  const auto root = bench::scratch_dir() / "data";
  const auto company = root / "company";
  std::filesystem::create_directories(company);
  const auto started = std::chrono::steady_clock::now();
  // VELQUORN_BENCH_KEEP_BOOKS names a file where the books written here (ledger and register) are
  // kept, with the register's ids beside it in "<file>.ids"; a later run finding both copies them
  // instead of writing them again, which on books of a million entries saves most of an hour.
  const char* keep_env = std::getenv("VELQUORN_BENCH_KEEP_BOOKS");
  const std::filesystem::path kept = keep_env && *keep_env ? std::filesystem::path(keep_env) : std::filesystem::path();
  const auto kept_ids = std::filesystem::path(kept.string() + ".ids");
  if (!kept.empty() && std::filesystem::exists(kept) && std::filesystem::exists(kept_ids)) {
    std::filesystem::copy_file(kept, company / app::kDatabaseFile);
    std::filesystem::copy_file(kept_ids, root / "register-ids");
    std::fprintf(stderr, "the books copied from %s in %.1f s\n", kept.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::ifstream(root / "register-ids") >> register_ids.bank_account >> register_ids.reconciliation;
    require(register_ids.bank_account > 0 && register_ids.reconciliation > 0, "the register's ids");
    return root;
  }
  const pid_t child = fork();
  require(child >= 0, "fork");
  if (child == 0) {
    {
      // Books another benchmark left (bench_reports' VELQUORN_BENCH_BOOKS_COPY: with its invoices,
      // bills, classes and locations) are copied rather than written anew, which takes minutes on
      // large books. Either way the lines are written bare, behind the kept totals, which still
      // say they stand (empty, on books written here): they are made again over every line, so
      // that the server opens on totals that are the books'.
      const char* from = std::getenv("VELQUORN_BENCH_BOOKS_FROM");
      const bool copied = from && *from;
      if (copied) std::filesystem::copy_file(from, company / app::kDatabaseFile);
      auto db = db::Database::open(company / app::kDatabaseFile);
      if (!db) _exit(2);
      if (!copied) bench::load_ledger_bare(**db, bench::kLedgerAccounts, bench::kLedgerEntries);
      if (!write_long_register(**db, root / "register-ids")) _exit(3);
      auto c = (*db)->lock();
      if (!c.exec("BEGIN").has_value() || !db::rebuild_month_balances(c).has_value() || !c.exec("COMMIT").has_value())
        _exit(4);
    }
    if (!kept.empty()) {
      // Closed above, so the file holds every page; written under a temporary name so that a run
      // stopped midway leaves no half file to be taken for books.
      std::error_code ec;
      std::filesystem::create_directories(kept.parent_path(), ec);
      const auto part = std::filesystem::path(kept.string() + ".part");
      std::filesystem::copy_file(company / app::kDatabaseFile, part, std::filesystem::copy_options::overwrite_existing, ec);
      if (!ec) std::filesystem::copy_file(root / "register-ids", kept_ids, std::filesystem::copy_options::overwrite_existing, ec);
      if (!ec) std::filesystem::rename(part, kept, ec);
      if (ec) _exit(5);
    }
    _exit(0);  // leaves the scratch folder to the parent
  }
  int status = 0;
  require(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "writing the books");
  // How long the books took to write, beside the figures (it is most of a run on large books).
  std::fprintf(stderr, "books of %d entries and a register of %d lines written in %.1f s\n", bench::kLedgerEntries,
               kRegisterLines, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  if (const char* from = std::getenv("VELQUORN_BENCH_BOOKS_FROM"); from && *from)
    std::fprintf(stderr, "(the books copied from %s, not %d entries)\n", from, bench::kLedgerEntries);
  std::ifstream(root / "register-ids") >> register_ids.bank_account >> register_ids.reconciliation;
  require(register_ids.bank_account > 0 && register_ids.reconciliation > 0, "the register's ids");
  return root;
}

Served& server() {
  static Served* served = [] {
    const auto root = written_company();
    return new Served(app::build_command_table(), [root](app::StateRegistry& states) {
      auto set_up = app::setup_app_in(states, root / "company", root);
      if (!set_up) std::fprintf(stderr, "%s\n", set_up.error().to_string().c_str());
      require(set_up.has_value(), "set-up");
      // Opening books whose cash-basis days are not filed yet (these are: written behind the
      // program's back) files them on a thread beside the first screens. A screen timed meanwhile
      // shares the machine with that filing, and on a loaded machine showed several times its own
      // time; the figures wait for it, unless VELQUORN_BENCH_BESIDE_FILING asks for them beside it.
      if (const char* beside = std::getenv("VELQUORN_BENCH_BESIDE_FILING"); beside && *beside) return;
      const auto started = std::chrono::steady_clock::now();
      auto filing = states.find<report_service::CashDaysFiling>();
      require(filing && filing->filed().has_value(), "the cash-basis days filed at the opening");
      std::fprintf(stderr, "the cash-basis days filed beside the opening, waited %.1f s\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    });
  }();
  return *served;
}

struct Call {
  const char* command;
  const char* body;
};

void run_calls(benchmark::State& state, const std::vector<Call>& calls) {
  Served& s = server();
  Connection conn(s.port(), s.cookie());
  require(conn.call("get_period_closed_through", "{}") == 200, "warm-up call");
  const long before = status_kib("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  double bytes = 0;
  const double cpu0 = process_cpu_ms();
  for (auto _ : state) {
    for (const auto& c : calls) {
      // The reply is counted, not kept: this process's peak is the server's alone.
      std::size_t answered = 0;
      if (conn.call(c.command, c.body, nullptr, &answered) != 200) {
        std::string answer;
        conn.call(c.command, c.body, &answer);
        state.SkipWithError((std::string(c.command) + ": " + answer.substr(0, 200)).c_str());
        return;
      }
      bytes += static_cast<double>(answered);
    }
  }
  state.counters["before_MiB"] = mib(before);
  state.counters["peak_MiB"] = mib(status_kib("VmHWM:"));
  state.counters["after_MiB"] = mib(status_kib("VmRSS:"));
  state.counters["reply_MiB"] = bytes / (1024.0 * 1024.0);
  // Every thread's, the server's among them: set against the time, whether the calls worked or waited.
  state.counters["process_cpu_ms"] = process_cpu_ms() - cpu0;
}

void BM_Serve_Idle(benchmark::State& state) { run_calls(state, {{"get_period_closed_through", "{}"}}); }
BENCHMARK(BM_Serve_Idle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Serve_EachReportOnce(benchmark::State& state) {
  run_calls(state, {
      {"get_trial_balance", R"({"asOfDate":"2023-06-30"})"},
      {"get_trial_balance_report", R"({"asOfDate":"2024-12-31"})"},
      {"get_adjusted_trial_balance", R"({"asOfDate":"2024-12-31"})"},
      {"get_balance_sheet", R"({"asOfDate":"2024-12-31"})"},
      {"get_balance_sheet", R"({"asOfDate":"2024-12-31","basis":"cash"})"},
      {"get_profit_loss", R"({"startDate":"2024-01-01","endDate":"2024-12-31"})"},
      {"get_profit_loss", R"({"startDate":"2024-01-01","endDate":"2024-12-31","basis":"cash"})"},
      {"get_cash_flow", R"({"startDate":"2024-01-01","endDate":"2024-12-31"})"},
      {"get_general_ledger", R"({"startDate":"2024-06-01","endDate":"2024-06-30","accountId":2})"},
      {"get_accounts_receivable_aging", R"({"asOfDate":"2024-12-31"})"},
      {"get_accounts_payable_aging", R"({"asOfDate":"2024-12-31"})"},
      {"get_fiscal_year_balances", R"({"asOfDate":"2024-12-31"})"},
      {"get_dashboard_chart_data", "{}"},
      {"get_dashboard_data", "{}"},
      {"get_profit_loss_by_location", R"({"startDate":"2024-01-01","endDate":"2024-06-14"})"},
      {"get_comparative_profit_loss", R"({"startDate":"2024-01-01","endDate":"2024-12-31","mode":"months"})"},
      {"get_tax_summary", R"({"form":"schedule_c","startDate":"2024-01-01","endDate":"2024-12-31"})"},
      {"run_custom_report",
       R"({"query":{"data_source":"transactions","group_by":["account_number","class","location"],)"
       R"("aggregates":[{"field":"debit","func":"sum"},{"field":"credit","func":"sum"}]}})"},
      {"run_custom_report",
       R"({"query":{"data_source":"transactions","group_by":["date"],"start_date":"2024-01-01",)"
       R"("end_date":"2024-06-14","aggregates":[{"field":"debit","func":"sum"},{"field":"credit","func":"sum"}]}})"},
  });
}
BENCHMARK(BM_Serve_EachReportOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The big screens one call each, in this order, so that each shows its own time and peak; the
// last one's "after_MiB" is the resident size after the whole series.
const std::vector<Call>& big_screens() {
  static const std::vector<Call> calls{
      {"get_trial_balance", R"({"asOfDate":"2023-06-30"})"},
      {"get_general_ledger", R"({"startDate":"2024-06-01","endDate":"2024-06-30","accountId":2})"},
      {"get_general_ledger", R"({"startDate":"2024-06-01","endDate":"2024-06-30"})"},
      {"get_general_ledger", R"({"startDate":"2024-01-01","endDate":"2024-12-31","accountId":2})"},
      {"get_comparative_balance_sheet", R"({"asOfDate":"2024-12-31","yearsBack":4})"},
      {"get_comparative_profit_loss",
       R"({"startDate":"2024-01-01","endDate":"2024-12-31","mode":"months","basis":"cash"})"},
      {"get_journal_entries", R"({"filter":{"date_from":"2024-01-01","date_to":"2024-12-31"}})"},
      {"get_journal_entries", R"({"filter":{}})"},
      // The exports whose reply is the text itself: every table as JSON, the journal lines as CSV.
      {"export_data_json", "{}"},
      {"export_table_csv", R"({"tableName":"journal_entry_lines"})"},
      // The custom transaction report of a month asked whole, as older callers ask it.
      {"get_custom_transaction_report", R"({"startDate":"2024-06-01","endDate":"2024-06-30"})"},
  };
  return calls;
}

void BM_Serve_BigScreen(benchmark::State& state) {
  const auto& c = big_screens().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(std::string(c.command) + " " + c.body);
  run_calls(state, {c});
}
BENCHMARK(BM_Serve_BigScreen)->DenseRange(0, 10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same screen run in this process on the server's own company, its text handed on in pieces
// as the server takes them and dropped: beside the served figure, what the loopback path costs.
void BM_InProcess_BigScreen(benchmark::State& state) {
  static const app::CommandTable table = app::build_command_table();
  const auto& c = big_screens().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(std::string(c.command) + " " + c.body);
  Served& s = server();
  const app::CommandEntry* entry = table.find(c.command);
  require(entry != nullptr, "the command");
  app::CommandCall call;
  call.payload = json::parse(c.body);
  double bytes = 0;
  for (auto _ : state) {
    std::size_t passed = 0;
    ReplyOutlet outlet([&](std::string_view piece) {
      passed += piece.size();
      return true;
    });
    auto reply = entry->run(call, s.states());
    if (!reply.ok) {
      state.SkipWithError((std::string(c.command) + ": " + reply.body.substr(0, 200)).c_str());
      return;
    }
    bytes = static_cast<double>(passed + reply.body.size());
  }
  state.counters["reply_MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_InProcess_BigScreen)->Arg(1)->Arg(2)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The long register one call each, as its screen and the reconciliation screen ask: the first
// window, one far down, sorted by payee, oldest first, a search, the worksheet's first window, and
// last the whole register (a count of 0: every line, as older callers ask).
Call register_call(std::size_t i) {
  static const std::vector<std::string> bodies = [] {
    const auto window = [](const char* w) {
      return fmt::format(R"({{"bankAccountId":{},"window":{}}})", register_ids.bank_account, w);
    };
    return std::vector<std::string>{
        window(R"({"offset":0,"limit":100})"),
        window(R"({"offset":100000,"limit":100})"),
        window(R"({"offset":0,"limit":100,"sort":"payee"})"),
        window(R"({"offset":0,"limit":100,"direction":"asc"})"),
        window(R"({"offset":0,"limit":100,"search":"Payee 17"})"),
        fmt::format(R"({{"reconciliationId":{},"window":{{"offset":0,"limit":100}}}})", register_ids.reconciliation),
        fmt::format(R"({{"bankAccountId":{},"limit":0}})", register_ids.bank_account),
    };
  }();
  return {i == 5 ? "get_reconciliation_worksheet" : "get_bank_register", bodies.at(i).c_str()};
}

void BM_Serve_Register(benchmark::State& state) {
  server();
  const Call c = register_call(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(std::string(c.command) + " " + c.body);
  run_calls(state, {c});
}
BENCHMARK(BM_Serve_Register)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident size a moment after the big screens and the register, with no call in between.
void BM_Serve_AfterBigScreens(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  state.counters["rss_MiB"] = mib(status_kib("VmRSS:"));
}
BENCHMARK(BM_Serve_AfterBigScreens)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same calls again in this process, several times each, after the served ones above: each
// window's own cost once the register's first screen has been answered, without the loopback,
// for a profile of one window (after the resident size above, which these would change).
void BM_InProcess_Register(benchmark::State& state) {
  static const app::CommandTable table = app::build_command_table();
  Served& s = server();
  const Call c = register_call(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(std::string(c.command) + " " + c.body);
  const app::CommandEntry* entry = table.find(c.command);
  require(entry != nullptr, "the command");
  app::CommandCall call;
  call.payload = json::parse(c.body);
  const long before = status_kib("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  for (auto _ : state) {
    ReplyOutlet outlet([](std::string_view) { return true; });
    auto reply = entry->run(call, s.states());
    if (!reply.ok) {
      state.SkipWithError((std::string(c.command) + ": " + reply.body.substr(0, 200)).c_str());
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
  // Beside the served figure: the same command's peak without the loopback and the reply's reader here.
  state.counters["before_MiB"] = mib(before);
  state.counters["peak_MiB"] = mib(status_kib("VmHWM:"));
}
BENCHMARK(BM_InProcess_Register)->DenseRange(0, 6)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floors of three of those calls: the same selects by plain SQL on a bare connection of its
// own to the served company's file, every row stepped and nothing shaped: (0) the first window's
// lines, newest first by the date index; (4) the search, every kept row tested for its words,
// matches counted and summed, and the first 100 in date order walked from the newest; (6) the
// register listing's own query over every line.
void BM_Register_BareFloor(benchmark::State& state) {
  Served& s = server();
  sqlite3* bare = nullptr;
  require(sqlite3_open_v2(s.states().find<db::Database>()->path().c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) ==
              SQLITE_OK,
          "bare");
  std::int64_t ledger = 0;
  {
    sqlite3_stmt* st = nullptr;
    require(sqlite3_prepare_v2(bare, "SELECT ledger_account_id FROM bank_accounts WHERE id = ?1", -1, &st, nullptr) ==
                SQLITE_OK,
            sqlite3_errmsg(bare));
    sqlite3_bind_int64(st, 1, register_ids.bank_account);
    require(sqlite3_step(st) == SQLITE_ROW, "the ledger account");
    ledger = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  std::vector<std::string> sqls;
  switch (state.range(0)) {
    case 0:
      sqls = {"SELECT jel.id, jel.debit_amount, jel.credit_amount, je.entry_date, je.description FROM journal_entries je "
              "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id WHERE +jel.account_id = ?1 "
              "ORDER BY je.entry_date DESC, je.id DESC, jel.line_order DESC, jel.id DESC LIMIT 100"};
      break;
    case 4:
      sqls = {"SELECT COUNT(*), SUM(net_cents), SUM(credit_cents) FROM perf_register_payees WHERE +account_id = ?1 "
              "AND instr(words, CAST(lower(?2) AS BLOB)) > 0",
              "SELECT line_id FROM perf_register_payees WHERE account_id = ?1 AND instr(words, CAST(lower(?2) AS BLOB)) "
              "> 0 ORDER BY entry_date DESC, entry_id DESC, line_order DESC, line_id DESC LIMIT 100"};
      break;
    default:
      sqls = {std::string(bank_register_service::register_listing_sql())};
  }
  std::int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const auto& sql : sqls) {
      sqlite3_stmt* st = nullptr;
      require(sqlite3_prepare_v2(bare, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, sqlite3_errmsg(bare));
      sqlite3_bind_int64(st, 1, ledger);
      if (sqlite3_bind_parameter_count(st) >= 2) sqlite3_bind_text(st, 2, "Payee 17", -1, SQLITE_STATIC);
      int rc = 0;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        for (int k = 0; k < sqlite3_column_count(st); ++k) benchmark::DoNotOptimize(sqlite3_column_text(st, k));
      }
      require(rc == SQLITE_DONE, sqlite3_errmsg(bare));
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(bare);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Register_BareFloor)->Arg(0)->Arg(4)->Arg(6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
