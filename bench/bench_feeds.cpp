// The bank feed's synchronisation: an answer of 50,000 lines over 5 feed accounts brought into 5
// bank accounts that already hold 200,000 lines each, against the bare-SQLite floor (the same
// rows through one prepared insert in one transaction, no duplicate test), and the same answer
// again, where every line is on file. The answer is served from memory by a transport of the
// bench's own, so the figures are the reading of the answer and the import, not a network.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "common/https_client.h"
#include "db/database.h"
#include "models/banking/simplefin.h"
#include "services/banking/simplefin_service.h"
#include "services/security/session_secrets.h"

using namespace velquorn;

namespace {

// The lines must divide evenly among the accounts: 50,000 over 5 is 10,000 each. With a remainder
// the answer would hold fewer than kFeedLines, and the checks on imported and skipped lines would
// fail.
constexpr int kAccounts = 5;
constexpr int kFeedLines = 50'000;
constexpr int kAccountLines = 200'000;
using bench::require;

// Serves one body for every request.
class MemoryTransport final : public https_client::Transport {
 public:
  explicit MemoryTransport(const std::string& body) : body_(body) {}
  // The request is ignored, so however the sync asks, it gets status 200 and the whole answer.
  https_client::Outcome send(const https_client::Request&) override {
    return https_client::Response{200, body_};
  }

 private:
  // Held by reference, so the text must outlive the transport. The one from feed_answer() is
  // static and does.
  const std::string& body_;
};

// Generated on the first call and kept. The benchmarks share this one text, so their figures
// concern the same lines.
const std::string& feed_answer() {
  static const std::string body = [] {
    std::mt19937_64 rng(bench::kSeed);
    json accounts = json::array();
    for (int a = 0; a < kAccounts; ++a) {
      json lines = json::array();
      for (int i = 0; i < kFeedLines / kAccounts; ++i) {
        // Whole cents from -150,000 to 49,999, so about three lines in four are money out. A draw
        // of 12,345 gives -137,655 cents and the text "-1376.55".
        const long cents = static_cast<long>(rng() % 200'000) - 150'000;
        // The id is built from account and line number, so none occurs twice, and its FEED prefix
        // keeps it apart from the OLD ids already in the books. Posted times are a minute apart,
        // so an account's 10,000 lines span just under seven days.
        lines.push_back({{"id", fmt::format("FEED-{}-{:08}", a, i)},
                         {"posted", 1'700'000'000 + i * 60},
                         {"amount", fmt::format("{:.2f}", cents / 100.0)},
                         {"description", fmt::format("Card purchase {}", rng() % 100'000)},
                         {"payee", "Store"},
                         {"pending", false}});
      }
      // The id must match the one that template_company() maps to a bank account.
      accounts.push_back({{"org", {{"name", "First Bank"}}},
                          {"id", fmt::format("acct-{}", a)},
                          {"name", fmt::format("Account {}", a)},
                          {"currency", "USD"},
                          {"balance", "1234.56"},
                          {"balance-date", 1'700'000'000},
                          {"transactions", std::move(lines)}});
    }
    return json{{"accounts", std::move(accounts)}}.dump();
  }();
  return body;
}

// The company every run starts from: 5 mapped bank accounts of 200,000 lines each, made once with
// bare inserts and copied for each measured run.
const std::filesystem::path& template_company() {
  // The lambda's database closes before the path is returned, and SQLite folds a write-ahead log
  // back into the main file when the last connection closes. So copying this one file takes all
  // the rows along.
  static const std::filesystem::path path = [] {
    const char* name = "feed-template.db";
    auto db = bench::open_company(name);
    auto c = db->lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    require(tx.has_value(), "begin");
    // The address is never contacted, as MemoryTransport answers in place of the network.
    require(c.exec("UPDATE simplefin_connection SET access_url = 'https://u:p@feed.example/sf', "
                   "is_active = 1 WHERE id = 1")
                .has_value(),
            "connection");
    for (int a = 0; a < kAccounts; ++a) {
      require(c.exec(fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id) "
                                 "VALUES ('Bank {}', 'checking', (SELECT id FROM accounts WHERE "
                                 "account_number = '1010'))",
                                 a))
                  .has_value(),
              "bank account");
      // Read before the next insert, which would replace it with the id of the mapping row.
      const auto account = c.last_insert_rowid();
      // Ties feed account acct-0 to the first bank account, acct-1 to the second and so on.
      require(c.exec(fmt::format("INSERT INTO simplefin_account_mappings (simplefin_account_id, "
                                 "bank_account_id, simplefin_account_name, is_active) VALUES "
                                 "('acct-{}', {}, 'Account {}', 1)",
                                 a, account, a))
                  .has_value(),
              "mapping");
      for (int i = 0; i < kAccountLines; ++i) {
        auto st = c.prepare(
            "INSERT INTO bank_transactions (bank_account_id, transaction_id, transaction_date, "
            "description, original_description, amount, transaction_type, "
            "reconciliation_status, import_batch_id) VALUES (?1, ?2, ?3, ?4, ?4, ?5, 'DEBIT', "
            "'reconciled', 'old')");
        require(st.has_value(), "prepare");
        st->bind_all(account, fmt::format("OLD-{}-{:08}", a, i),
                     fmt::format("2019-{:02}-{:02}", 1 + i % 12, 1 + i % 28),
                     fmt::format("Earlier line {}", i), -1.0 - i % 500);
        require(st->run().has_value(), "old line");
      }
    }
    require(tx->commit().has_value(), "commit");
    return bench::scratch_dir() / name;
  }();
  return path;
}

// The template itself is never opened for a run, so each copy starts with the same million lines.
// The first call also builds the template, so callers make their copy outside the measured time.
std::unique_ptr<db::Database> fresh_copy(int round) {
  const auto target = bench::scratch_dir() / fmt::format("feed-{}.db", round);
  // Two benchmarks number their rounds from 0 and so reuse the same file names. The earlier
  // database must be closed by then, which is why they reset it at the end of each pass.
  std::filesystem::copy_file(template_company(), target,
                             std::filesystem::copy_options::overwrite_existing);
  auto db = db::Database::open(target);
  require(db.has_value(), "open copy");
  return std::move(*db);
}

// The first sync: every line new.
void BM_FeedSync50kInto5x200k(benchmark::State& state) {
  security::SessionKey key;
  MemoryTransport transport(feed_answer());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass needs its own copy: after one sync the lines are on file, and a second would skip
    // them all.
    auto db = fresh_copy(round++);
    state.ResumeTiming();
    auto r = simplefin_service::run_simplefin_sync(*db, key, transport, std::nullopt);
    // A sync that stored only part of the lines would look faster, so a pass counts only when all
    // 50,000 went in without errors.
    require(r.has_value() && r->transactions_imported == kFeedLines && r->errors.empty(),
            "every line imported");
    state.PauseTiming();
    // Closing the database is left out of the time, as in the floor below, so the two compare like
    // with like.
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "lines", static_cast<double>(kFeedLines) * state.iterations());
}

// The floor: the same rows, already read, through one prepared insert in one transaction.
void BM_FeedBareSqliteFloor(benchmark::State& state) {
  // Read once before the loop, so the floor holds no reading of the answer.
  auto set = models::read_account_set(feed_answer());
  require(set.has_value(), "answer read");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = fresh_copy(round++);
    state.ResumeTiming();
    {
      // The inner block ends the transaction and gives up the lock before the database is closed
      // below.
      auto c = db->lock();
      // IMMEDIATE takes SQLite's write lock at the start and not at the first insert.
      auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
      require(tx.has_value(), "begin");
      std::int64_t account = 0;
      for (const auto& a : set->accounts) {
        // Counts the bank accounts 1 to 5 in place of looking up the mapping. This holds because
        // the template inserts them first and in the order of the answer.
        ++account;
        // The list is optional in the model, but every generated account has one, so it is read
        // without a test.
        for (const auto& t : *a.transactions) {
          auto st = c.prepare(
              "INSERT INTO bank_transactions (bank_account_id, transaction_id, transaction_date, "
              "post_date, description, original_description, amount, transaction_type, memo, "
              "payee, reconciliation_status, import_batch_id) "
              "VALUES (?1, ?2, ?3, ?3, ?4, ?4, ?5, 'DEBIT', NULL, ?6, 'unreconciled', 'b')");
          require(st.has_value(), "prepare");
          // Every line gets the same ready-made date, so turning posted times into dates is not
          // part of the floor. The amount is still converted from text.
          st->bind_all(account, t.id, "2023-11-14", t.description, std::stod(t.amount), t.payee);
          require(st->run().has_value(), "insert");
        }
      }
      require(tx->commit().has_value(), "commit");
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "lines", static_cast<double>(kFeedLines) * state.iterations());
}

// The same answer again: every line found on file by an index look-up, nothing stored.
void BM_FeedResyncAllSkipped(benchmark::State& state) {
  security::SessionKey key;
  MemoryTransport transport(feed_answer());
  // Round 1000 keeps this file's name clear of the low numbers the other two benchmarks use.
  auto db = fresh_copy(1000);
  // Stores the lines, untimed, so that the loop finds all of them. As nothing is added after this,
  // each pass does the same work and one copy serves them all.
  auto first = simplefin_service::run_simplefin_sync(*db, key, transport, std::nullopt);
  require(first.has_value() && first->transactions_imported == kFeedLines, "first sync");
  for (auto _ : state) {
    auto r = simplefin_service::run_simplefin_sync(*db, key, transport, std::nullopt);
    require(r.has_value() && r->transactions_skipped == kFeedLines && r->transactions_imported == 0,
            "every line skipped");
  }
  bench::report_count(state, "lines", static_cast<double>(kFeedLines) * state.iterations());
}

// Reading the answer alone.
void BM_FeedReadAnswer50k(benchmark::State& state) {
  feed_answer();  // generated outside the measured time
  for (auto _ : state) {
    // By now the call only returns the text made above, so the time is that of reading it.
    auto set = models::read_account_set(feed_answer());
    require(set.has_value(), "answer read");
    benchmark::DoNotOptimize(set);
  }
  // Megabytes of 1,000,000 bytes.
  state.counters["MB"] = static_cast<double>(feed_answer().size()) / 1e6;
  bench::report_count(state, "lines", static_cast<double>(kFeedLines) * state.iterations());
}

}  // namespace

BENCHMARK(BM_FeedReadAnswer50k)->Unit(benchmark::kMillisecond);
// A fixed three passes: left to itself, the library would repeat the run until it had enough
// measured time, and each pass also costs an unmeasured copy of a file with a million lines.
BENCHMARK(BM_FeedSync50kInto5x200k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeedBareSqliteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeedResyncAllSkipped)->Unit(benchmark::kMillisecond)->Iterations(3);
