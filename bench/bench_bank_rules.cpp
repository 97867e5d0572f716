// The review of bank lines at size: a rule run of 100 rules over 50,000 open lines (review
// rules only, and with auto-post rules that post 1,000 of them), and the match candidates of a
// line on the ledger benchmark's 1,000,000-line books with 50,000 bank lines on its bank account.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/banking/bank_rule.h"
#include "services/banking/bank_match_service.h"
#include "services/banking/bank_rule_service.h"

using namespace velquorn;

namespace {

constexpr int kOpenLines = 50'000;
constexpr int kRules = 100;
constexpr int kMerchants = 500;  // so each merchant has about 100 lines

using bench::open_company;
using bench::require;

void exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  require(c.exec(sql).has_value(), "statement failed");
}

std::int64_t id_of(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  require(st.has_value(), "prepare");
  auto row = st->step();
  require(row.has_value() && *row, "no row");
  return *st->get_int64(0);
}

// A bank account on the chart's checking account and `count` lines on it, spread over the dates
// of the generated books, written in one transaction.
std::int64_t add_bank_lines(db::Database& db, int count) {
  exec(db,
       "INSERT INTO bank_accounts (name, account_type, ledger_account_id) "
       "SELECT 'Operating', 'checking', id FROM accounts WHERE account_number = '1010'");
  const auto account = id_of(db, "SELECT MAX(id) FROM bank_accounts");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < count; ++i) {
    auto st = c.prepare(
        "INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount) "
        "VALUES (?1, date('2022-01-01', ?2), ?3, ?4)");
    require(st.has_value(), "prepare line");
    const int merchant = static_cast<int>(rng() % kMerchants);
    const double amount = (rng() % 10 == 0 ? 1 : -1) * static_cast<double>(500 + rng() % 50'000) / 100.0;
    st->bind_all(account, fmt::format("+{} days", i * 1096 / count), fmt::format("POS PURCHASE MERCHANT {:03} #{}", merchant, i),
                 amount);
    require(st->run().has_value(), "insert line");
  }
  require(tx->commit().has_value(), "commit");
  return account;
}

// 100 rules: review rules for merchants 000-097 in the three match types, and two more that
// either review or post: the ten merchants 100-109 by their start, and merchant 110 exactly
// never (its lines carry a number after the name).
void add_rules(db::Database& db, bool auto_post) {
  const auto expense = id_of(db, "SELECT id FROM accounts WHERE account_number = '6400'");
  for (int r = 0; r < kRules; ++r) {
    models::BankRule rule;
    rule.name = fmt::format("Rule {}", r);
    rule.priority = 100 - r % 7;
    rule.category_account_id = expense;
    if (r < kRules - 2) {
      const char* types[] = {"contains", "starts_with", "equals"};
      rule.match_type = types[r % 3];
      rule.match_text = r % 3 == 1 ? fmt::format("POS PURCHASE MERCHANT {:03}", r) : fmt::format("MERCHANT {:03}", r);
      rule.amount_max = 400;
    } else if (r == kRules - 2) {
      rule.match_type = "starts_with";
      rule.match_text = "pos purchase merchant 10";
      rule.auto_post = auto_post;
    } else {
      rule.match_type = "equals";
      rule.match_text = "POS PURCHASE MERCHANT 110";
      rule.auto_post = auto_post;
    }
    require(bank_rule_service::upsert_bank_rule(db, rule).has_value(), "save rule");
  }
}

std::unique_ptr<db::Database> rules_company(const char* name, bool auto_post) {
  auto db = open_company(name);
  add_bank_lines(*db, kOpenLines);
  add_rules(*db, auto_post);
  return db;
}

void report_run(benchmark::State& state, const models::ApplyRulesResult& r) {
  bench::report_count(state, "lines", kOpenLines);
  state.counters["categorized"] = static_cast<double>(r.categorized);
  state.counters["suggested"] = static_cast<double>(r.suggested);
  state.counters["failed"] = static_cast<double>(r.failed.size());
}

void BM_RuleRun_ReviewOnly(benchmark::State& state) {
  static auto db = rules_company("review.db", false);
  models::ApplyRulesResult last;
  for (auto _ : state) {
    auto r = bank_rule_service::run_bank_rules(*db, std::nullopt);
    require(r.has_value(), "rule run");
    last = *r;
  }
  report_run(state, last);
}
BENCHMARK(BM_RuleRun_ReviewOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RuleRun_WithAutoPost(benchmark::State& state) {
  models::ApplyRulesResult last;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = rules_company(fmt::format("post-{}.db", n++).c_str(), true);
    state.ResumeTiming();
    auto r = bank_rule_service::run_bank_rules(*db, std::nullopt);
    require(r.has_value(), "rule run");
    last = *r;
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  report_run(state, last);
}
BENCHMARK(BM_RuleRun_WithAutoPost)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- match candidates on the ledger benchmark's books ------------------------------------

struct MatchBooks {
  std::unique_ptr<db::Database> db;
  std::vector<std::int64_t> lines;
};

// The ledger benchmark's books, 50,000 bank lines on the checking account, and every fourth
// entry that touches that account matched to one of them, so that the "already matched" test
// has rows to look through.
MatchBooks& match_books() {
  static MatchBooks books = [] {
    MatchBooks b;
    b.db = bench::load_through_core("match.db").db;
    add_bank_lines(*b.db, kOpenLines);
    exec(*b.db,
         "WITH entries AS (SELECT DISTINCT jel.journal_entry_id AS entry_id FROM journal_entry_lines jel "
         "JOIN accounts a ON a.id = jel.account_id WHERE a.account_number = '1010'), "
         "touching AS (SELECT entry_id, ROW_NUMBER() OVER (ORDER BY entry_id) AS n FROM entries) "
         "UPDATE bank_transactions SET matched_journal_entry_id = t.entry_id, reconciliation_status = 'matched' "
         "FROM touching t WHERE t.n % 4 = 0 AND bank_transactions.id = t.n / 4");
    auto c = b.db->lock();
    auto st = c.prepare("SELECT id FROM bank_transactions WHERE reconciliation_status = 'unreconciled' ORDER BY id");
    require(st.has_value(), "prepare");
    while (*st->step()) b.lines.push_back(*st->get_int64(0));
    return b;
  }();
  return books;
}

// Arg 1: with the index made on opening; 0: without it, as a file's schema alone has it.
void BM_FindTransactionMatches(benchmark::State& state) {
  auto& books = match_books();
  exec(*books.db, state.range(0) ? "CREATE INDEX IF NOT EXISTS perf_bank_transactions_matched_entry ON "
                                   "bank_transactions(matched_journal_entry_id)"
                                 : "DROP INDEX IF EXISTS perf_bank_transactions_matched_entry");
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    auto m = bank_match_service::find_journal_matches(*books.db, books.lines[i]);
    require(m.has_value(), "find matches");
    found += m->size();
    i = (i + 7919) % books.lines.size();
  }
  state.counters["candidates/call"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindTransactionMatches)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
