// The loopback server as the page pays for it. A command that does no work, called 1,000 times
// on one kept-alive connection (the page's round trip), and create_journal_entry posted through
// the server on 1, 4 and 8 connections next to the same command called in process and the floor
// of one durable commit per entry (an entry, its lines and its balances in bare SQL); the pages a
// posting writes, tree by tree; and `velquorn --serve` as a process of its own posted to from 1
// and 8 connections beside a bare program's floor from as many.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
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

// Entry n as every posting benchmark writes it: one debit and one credit of the same amount, on a
// day of March 2024; the floor's bare statements write the same figures.
struct PostedLines {
  int cents;
  std::string date;
  static constexpr int kDebitAccount = 22;
  static constexpr int kCreditAccount = 1;
  explicit PostedLines(int n) : cents(100 + n % 90'000), date(fmt::format("2024-03-{:02}", 1 + n % 28)) {}
  double amount() const { return cents / 100.0; }
};

std::string entry_json(int n) {
  const PostedLines p(n);
  return fmt::format(
      R"({{"entry":{{"entry_number":"S-{:07}","entry_date":"{}","is_posted":true,)"
      R"("lines":[{{"account_id":{},"debit_amount":{}.{:02}}},)"
      R"({{"account_id":{},"credit_amount":{}.{:02}}}]}}}})",
      n, p.date, PostedLines::kDebitAccount, p.cents / 100, p.cents % 100, PostedLines::kCreditAccount,
      p.cents / 100, p.cents % 100);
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

// Entries posted one call each on a kept-alive connection to a server at `port`.
void post_through(benchmark::State& state, int port, const std::string& cookie) {
  Connection conn(port, cookie);
  for (auto _ : state) {
    std::string answer;
    if (conn.call("create_journal_entry", entry_json(++next_entry), &answer) != 200) {
      state.SkipWithError(answer.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Post_ThroughServer(benchmark::State& state) {
  Served& s = company_server();
  post_through(state, s.port(), s.cookie());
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

// What runs under the write lock for one entry, statement by statement: each statement the
// command steps and each trigger program it sets off (SQLite reports a trigger as "-- TRIGGER
// name"), counted over the postings and printed to stderr per entry, most frequent first. Every
// trigger program run costs a frame of its own beside its statements, so the count is a cost.
int count_statements(unsigned, void* counts, void* statement, void* text) {
  const char* sql = static_cast<const char*>(text);
  std::string key = sql && std::string_view(sql).starts_with("--") ? std::string(sql)
                                                                    : std::string(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
  if (key.size() > 110) key = key.substr(0, 110) + "...";
  ++(*static_cast<std::map<std::string, double>*>(counts))[key];
  return 0;
}

void BM_Post_StatementsRun(benchmark::State& state) {
  auto db = bench::open_company("statements.db");
  const auto post = [&](int n) {
    auto e = json::parse(entry_json(n))["entry"].get<models::JournalEntry>();
    require(journal_entry_service::create_journal_entry(*db, std::move(e)).has_value(), "post");
  };
  post(++next_entry);  // the statements' first preparing and the trees' first leaves
  std::map<std::string, double> counts;
  {
    auto c = db->lock();
    sqlite3_trace_v2(c.raw(), SQLITE_TRACE_STMT, count_statements, &counts);
  }
  for (auto _ : state) post(++next_entry);
  {
    auto c = db->lock();
    sqlite3_trace_v2(c.raw(), 0, nullptr, nullptr);
  }
  const double posted = static_cast<double>(state.iterations());
  double triggers = 0, statements = 0;
  std::vector<std::pair<double, std::string>> ranked;
  for (const auto& [what, n] : counts) {
    (what.starts_with("-- TRIGGER") ? triggers : statements) += n / posted;
    ranked.emplace_back(n / posted, what);
  }
  std::ranges::sort(ranked, std::greater<>());
  std::fprintf(stderr, "create_journal_entry: statements and trigger programs per entry\n");
  for (const auto& [n, what] : ranked) std::fprintf(stderr, "  %5.2f  %s\n", n, what.c_str());
  state.counters["statements_per_entry"] = statements;
  state.counters["trigger_programs_per_entry"] = triggers;
}
BENCHMARK(BM_Post_StatementsRun)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor's connection: a bare one, as another program opens the file (no connection objects
// of the program, so only the file's own triggers run), its statements prepared once.
class BareFloor {
 public:
  explicit BareFloor(const std::filesystem::path& file) : owned_(true) {
    require(sqlite3_open_v2(file.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK,
            "the floor's connection");
    sqlite3_busy_timeout(conn_, db::kBusyTimeoutMs);
    prepare();
  }
  // The same statements on a connection of the caller's, which it keeps.
  explicit BareFloor(sqlite3* borrowed) : conn_(borrowed) { prepare(); }
  ~BareFloor() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    if (owned_) sqlite3_close_v2(conn_);
  }
  BareFloor(const BareFloor&) = delete;
  BareFloor& operator=(const BareFloor&) = delete;

  void post(int n) {
    const PostedLines p(n);
    const std::string number = fmt::format("F-{:07}", n);
    require(sqlite3_bind_text(statements_[1], 1, number.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                sqlite3_bind_text(statements_[1], 2, p.date.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK,
            "the floor's entry");
    for (std::size_t i = 2; i <= 5; ++i)
      require(sqlite3_bind_double(statements_[i], 1, p.amount()) == SQLITE_OK, "the floor's amount");
    for (sqlite3_stmt* statement : statements_) {
      int rc = sqlite3_step(statement);
      // Eight connections waiting in the busy handler on a slow disk: one may wait past the
      // timeout while the others take turns, and a program would simply ask again.
      while (rc == SQLITE_BUSY && statement == statements_.front()) {
        sqlite3_reset(statement);
        rc = sqlite3_step(statement);
      }
      if (rc != SQLITE_DONE)
        std::fprintf(stderr, "%s: %s (%s)\n", sqlite3_sql(statement), sqlite3_errstr(rc), sqlite3_errmsg(conn_));
      require(rc == SQLITE_DONE, "a floor statement's step");
      sqlite3_reset(statement);
    }
  }
  sqlite3* raw() { return conn_; }

 private:
  void prepare() {
    const char* texts[] = {
        "BEGIN IMMEDIATE",
        "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES (?1, ?2, 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES (last_insert_rowid(), 22, ?1, 0, 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT journal_entry_id, 1, 0, ?1, 2 FROM journal_entry_lines WHERE id = last_insert_rowid()",
        "UPDATE accounts SET current_balance = current_balance + ?1 WHERE id = 22",
        "UPDATE accounts SET current_balance = current_balance - ?1 WHERE id = 1",
        "COMMIT"};
    for (const char* text : texts) {
      sqlite3_stmt* statement = nullptr;
      require(sqlite3_prepare_v3(conn_, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) == SQLITE_OK,
              "a floor statement");
      statements_.push_back(statement);
    }
  }

  bool owned_ = false;
  sqlite3* conn_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// The floor: an entry, its two lines and the two balances in one transaction of bare SQL, one
// durable commit each, on the program's own connection (its connection objects run too). Its
// statements are prepared once, as the program keeps its own, so the floor is the disk's and
// SQLite's cost of the writes rather than the cost of parsing them.
void BM_Post_OneCommitFloor(benchmark::State& state) {
  auto db = bench::open_company("floor.db");
  auto c = db->lock();
  BareFloor floor(c.raw());
  for (auto _ : state) floor.post(++next_entry);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Post_OneCommitFloor)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();


// --- posting from many connections beside its floor ------------------------------------------
//
// The program as it is run, `velquorn --serve` in a process of its own, posted to by 1 or 8
// kept-alive connections at once, beside its floor: a bare SQLite program committing the same
// entry, lines and balances from as many connections of its own, one durable commit per entry.
// Both files are in the bench's scratch folder (below TMPDIR: /dev/shm takes the disk out, and
// what is left is processor time and pages), both in the journal mode the program gives its files
// (WAL) and at SQLite's default `synchronous`, which neither changes. Run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving, so that the two sides take
// turns and a drift of the machine's speed falls on both.

// A pragma's number as a connection answers it.
double pragma_number(sqlite3* conn, const char* pragma) {
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(conn, pragma, -1, &st, nullptr) == SQLITE_OK, pragma);
  const double value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : -1;
  sqlite3_finalize(st);
  return value;
}

// A company file made by the program (its schema, its file triggers, its chart) and closed again.
std::filesystem::path closed_company(const char* name) {
  auto db = bench::open_company(name);
  return db->path();
}

// Which trees a posting writes, page by page: entries posted one commit each on a company of
// their own, the file's log emptied first, then each frame the commits added to it counted by the
// table or index its page belongs to (SQLite's dbstat). The command (0) beside the floor's bare
// statements (1), on the same kind of company, with the same connection objects. Prints each
// tree's pages per entry to stderr, and the whole as "pages_per_entry". The bare floor (2) is the
// same statements on a bare connection of their own, as the throughput floor below posts them.
void BM_Post_PagesByTree(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  const bool bare = state.range(0) == 2;
  constexpr int kPosted = 8;
  static int round = 0;
  auto db = bench::open_company(fmt::format("pages-{}.db", round++).c_str());
  // The floor's statements on a bare connection of their own, or on the program's.
  std::unique_ptr<BareFloor> floor_statements =
      bare ? std::make_unique<BareFloor>(db->path())
           : floor ? std::make_unique<BareFloor>(db->lock().raw()) : nullptr;
  const auto exec = [&](const char* sql) {
    auto c = db->lock();
    require(sqlite3_exec(c.raw(), sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
  };
  const auto post = [&](int n) {
    if (floor_statements) {
      auto c = db->lock();
      floor_statements->post(n);
      return;
    }
    auto e = json::parse(entry_json(n))["entry"].get<models::JournalEntry>();
    require(journal_entry_service::create_journal_entry(*db, std::move(e)).has_value(), "post");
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
  const double posted = static_cast<double>(kPosted * state.iterations());
  std::fprintf(stderr, "%s: pages per entry by tree\n",
               bare ? "bare floor" : floor ? "floor on the program's connection" : "create_journal_entry");
  std::vector<std::pair<double, std::string>> ranked;
  for (const auto& [tree, n] : by_tree) ranked.emplace_back(n / posted, tree);
  std::ranges::sort(ranked, std::greater<>());
  for (const auto& [n, tree] : ranked) std::fprintf(stderr, "  %6.2f  %s\n", n, tree.c_str());
  state.counters["pages_per_entry"] = frames / posted;
  {
    auto c = db->lock();
    state.counters["synchronous"] = pragma_number(bare ? floor_statements->raw() : c.raw(), "PRAGMA synchronous");
  }
}
BENCHMARK(BM_Post_PagesByTree)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// How many frames long a company's log file has grown. SQLite starts a log again only when a
// write begins with every frame copied into the file, and then writes over it, so the file keeps
// its longest length: under posting that never pauses, the served program's log grows until its
// committing connection copies it itself, and each commit that lengthens the file makes its sync
// write the file's new size too. The bare floor's log is left to SQLite's own copy, inside the
// commit that passes a thousand pages.
double log_file_frames(const std::filesystem::path& log) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(log, ec);
  return ec || bytes < 32 ? 0.0 : static_cast<double>(bytes - 32) / (24 + 4096);
}

// The floor from as many connections as the benchmark has threads. SQLite lets one connection
// write at a time: with `turns` (1) the connections wait for each other on a lock of this
// process, as the program's clients wait for its one connection; without (0) each waits as a
// bare program's does, in SQLite's busy handler, which sleeps between its tries. Both are shown:
// the floor is the faster of the two.
void BM_Post_BareFloor(benchmark::State& state) {
  static const std::filesystem::path file = closed_company("bare-floor.db");
  static std::mutex turn;
  const bool turns = state.range(0) != 0;
  BareFloor floor(file);
  for (auto _ : state) {
    if (turns) {
      std::lock_guard held(turn);
      floor.post(++next_entry);
    } else {
      floor.post(++next_entry);
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    state.counters["synchronous"] = pragma_number(floor.raw(), "PRAGMA synchronous");
    state.counters["log_file_frames"] = log_file_frames(file.string() + "-wal");
  }
}
BENCHMARK(BM_Post_BareFloor)->ArgName("turns")->Arg(1)->Arg(0)->Threads(1)->Threads(8)->Iterations(250)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// `velquorn --serve` as a process of its own on a data folder in the scratch folder: its first
// start makes the company, as a person's first start does. Stopped by its pid when the bench ends.
class ServedProgram {
 public:
  ServedProgram() {
    const auto data = bench::scratch_dir() / "served";
    for (const char* folder : {"", "cache", "run"}) std::filesystem::create_directories(data / folder);
    std::filesystem::permissions(data / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const char* named = std::getenv("VELQUORN_BENCH_PROGRAM");
    const std::string program =
        named && *named ? std::string(named)
                        : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velquorn").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      if (!v.starts_with("APPDATA=") && !v.starts_with("XDG_CACHE_HOME=") && !v.starts_with("XDG_RUNTIME_DIR="))
        env.emplace_back(v);
    }
    env.push_back("APPDATA=" + data.string());
    env.push_back("XDG_CACHE_HOME=" + (data / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (data / "run").string());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string a0 = program, a1 = "--serve", a2 = "--port", a3 = "0";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};

    int out[2];
    require(pipe2(out, O_CLOEXEC) == 0, "a pipe for the program's address");
    const std::string errors = (data / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) std::fprintf(stderr, "cannot start %s\n", program.c_str());
    require(spawned == 0, "the program (VELQUORN_BENCH_PROGRAM names it)");

    // The one line it prints: "Velquorn is serving at http://127.0.0.1:PORT/?token=TOKEN".
    std::string line;
    for (char ch; line.find('\n') == std::string::npos;) {
      const ssize_t got = read(out[0], &ch, 1);
      if (got <= 0) std::fprintf(stderr, "the program stopped before serving; see %s\n", errors.c_str());
      require(got == 1, "the program's address");
      line.push_back(ch);
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    const auto token = line.find("token=");
    require(colon != std::string::npos && token != std::string::npos, "the program's address line");
    port_ = std::stoi(line.substr(colon + 1));
    cookie_ = fmt::format("velquorn-{}={}", port_, line.substr(token + 6, line.find_first_of("\r\n", token) - token - 6));
  }
  ~ServedProgram() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  const std::string& cookie() const { return cookie_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string cookie_;
};

// The served company's log, as above.
double served_log_frames() {
  std::error_code ec;
  for (const auto& f : std::filesystem::recursive_directory_iterator(bench::scratch_dir() / "served", ec))
    if (f.path().filename() == "accounting.db-wal") return log_file_frames(f.path());
  return 0;
}

void BM_Post_ServedProgram(benchmark::State& state) {
  static ServedProgram served;
  post_through(state, served.port(), served.cookie());
  if (state.thread_index() == 0) state.counters["log_file_frames"] = served_log_frames();
}
BENCHMARK(BM_Post_ServedProgram)->Threads(1)->Threads(8)->Iterations(250)->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
