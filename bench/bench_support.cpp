#include "bench_support.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/dates.h"
#include "models/ledger/account.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"

namespace fs = std::filesystem;

namespace velquorn::bench {

const fs::path& scratch_dir() {
  // Never destroyed, so that the clean-up below can still read it at exit; it runs after the
  // companies opened later have been closed (exit handlers and statics go in reverse order).
  static const fs::path* dir = [] {
    const std::string prefix = std::string("velquorn-") + program_invocation_short_name + "-XXXXXX";
    std::string tmpl = (fs::temp_directory_path() / prefix).string();
    if (!mkdtemp(tmpl.data())) std::abort();
    auto* path = new fs::path(tmpl);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*dir, ec);
    });
    return path;
  }();
  return *dir;
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
  }
}

std::unique_ptr<db::Database> open_company(const char* name) {
  auto db = db::Database::open(scratch_dir() / name);
  require(db.has_value(), "cannot create the company");
  return std::move(*db);
}

SharedCompany::SharedCompany(Loader load) : load_(std::move(load)) {
  // The scratch folder's clean-up is registered before this object is complete, so it runs
  // after the company has been closed.
  scratch_dir();
}

db::Database& SharedCompany::get() {
  if (!db_) db_ = load_();
  return *db_;
}

void SharedCompany::keep(benchmark::State& state, std::unique_ptr<db::Database> db) {
  state.PauseTiming();
  db_ = std::move(db);
  state.ResumeTiming();
}

void report_count(benchmark::State& state, const std::string& kind, double count) {
  state.counters[kind] = count;
  state.counters[kind + "/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
}

// Tops the seeded chart up to kLedgerAccounts with accounts of every category; returns all ids.
std::vector<std::int64_t> make_chart(db::Database& db) {
  auto existing = account_service::list_all_accounts(db);
  require(existing.has_value(), "cannot list the chart");
  const std::int64_t types[] = {1, 5, 4, 8, 9, 10, 12, 13, 14, 15, 15, 16};
  for (int i = static_cast<int>(existing->size()); i < kLedgerAccounts; ++i) {
    models::Account a;
    a.account_number = fmt::format("8{:04}", i);
    a.name = fmt::format("Generated account {}", i);
    a.account_type_id = types[i % std::size(types)];
    require(account_service::insert_account(db, a).has_value(), "cannot add an account");
  }
  auto all = account_service::list_all_accounts(db);
  require(all.has_value() && all->size() == static_cast<std::size_t>(kLedgerAccounts), "chart size");
  std::vector<std::int64_t> ids;
  for (const auto& a : *all) ids.push_back(*a.id);
  return ids;
}

// Loads the generated books through the posting core, in one transaction as the floor does:
// every check of the core runs for every entry, and the entries join the open transaction.
Loaded load_through_core(const char* name) {
  Loaded out{open_company(name), 0};
  LedgerGenerator gen(make_chart(*out.db));
  auto c = out.db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kLedgerEntries; ++i) {
    auto e = gen.next(i);
    out.lines += static_cast<long long>(e.lines.size());
    require(ledger_service::post_new_journal_entry(*out.db, std::move(e)).has_value(), "posting failed");
  }
  require(tx->commit().has_value(), "commit");
  return out;
}

}  // namespace velquorn::bench
