// The accountant's copy on the 1M-line books: how long the export holds the company's lock (the
// longest wait of another thread for it while the export runs) against a bare "VACUUM INTO" of the
// same file, the whole export, and posting 1,000 of the accountant's entries through the import
// against posting the same entries with the posting core in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "common/json.h"
#include "db/database.h"
#include "services/company/accountant_copy_service.h"
#include "services/company/accountant_file.h"
#include "services/company/accountant_import_service.h"
#include "services/company/accountant_seal.h"
#include "services/ledger/ledger_service.h"

using namespace velquorn;

namespace {

namespace fs = std::filesystem;
using bench::require;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassphrase = "bench-passphrase-1";

bench::SharedCompany books([] {
  auto db = bench::open_company("accountant-books.db");
  bench::load_ledger_bare(*db, bench::kLedgerAccounts, bench::kLedgerEntries);
  return db;
});

void BM_BareVacuumInto(benchmark::State& state) {
  auto& db = books.get();
  const fs::path target = bench::scratch_dir() / "bare-copy.db";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
    auto conn = db.lock();
    const std::string sql = "VACUUM INTO '" + target.string() + "'";
    require(sqlite3_exec(conn.raw(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "bare copy");
  }
}
BENCHMARK(BM_BareVacuumInto)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole export; "lock_held_ms" is the longest a second thread waited for the company's lock
// while it ran, which is how long the export kept everyone else out.
void BM_ExportAccountantCopy(benchmark::State& state) {
  auto& db = books.get();
  const fs::path target = bench::scratch_dir() / "books.orvoaccountant";
  double longest_wait = 0;
  long peak_kib = 0;
  for (auto _ : state) {
    std::atomic<bool> done = false;
    std::thread watcher([&] {
      while (!done) {
        const auto t0 = Clock::now();
        { auto c = db.lock(); }
        longest_wait = std::max(longest_wait, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    auto r = accountant_copy_service::export_accountant_copy(db, bench::scratch_dir(), target.string(), kPassphrase);
    done = true;
    watcher.join();
    require(r.has_value(), "export");
    peak_kib = std::max(peak_kib, bench::status_kib("VmHWM:"));
  }
  state.counters["lock_held_ms"] = longest_wait;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_ExportAccountantCopy)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kEntries = 1000;

// 1,000 balanced entries on the seeded chart, as the accountant sends them.
json changes_payload(const std::string& copy_id) {
  json entries = json::array();
  for (int i = 0; i < kEntries; ++i) {
    const double amount = 10 + i % 97;
    entries.push_back({{"entry_number", "A-" + std::to_string(i)},
                       {"entry_date", "2025-01-15"},
                       {"is_adjusting", true},
                       {"lines", {{{"account_number", "6200"}, {"account_name", "Rent Expense"}, {"debit", amount}, {"credit", 0}},
                                  {{"account_number", "1000"}, {"account_name", "Cash"}, {"debit", 0}, {"credit", amount}}}}});
  }
  return {{"copy_id", copy_id}, {"entries", entries}};
}

void BM_ImportAccountantEntries(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company(("import-" + std::to_string(round++) + ".db").c_str());
    const std::string copy_id = "copy-" + std::to_string(round);
    {
      auto c = db->lock();
      require(c.exec("INSERT INTO accountant_copies_sent (copy_id, exported_at) VALUES ('" + copy_id + "', 'x')").has_value(), "sent");
    }
    accountant_file::ChangesManifest m{1, "Bench", "x", "y", kEntries, "2.2.3"};
    auto file = accountant_seal::seal_file(accountant_file::kChangesMagic, json(m).dump(), changes_payload(copy_id).dump(), kPassphrase);
    require(file.has_value(), "seal");
    const fs::path path = bench::scratch_dir() / "entries.orvochanges";
    std::ofstream(path, std::ios::binary) << *file;
    state.ResumeTiming();
    auto ids = accountant_import_service::import_accountant_changes(*db, path.string(), kPassphrase);
    require(ids && ids->size() == kEntries, "import");
  }
  bench::report_count(state, "entries", kEntries);
}
BENCHMARK(BM_ImportAccountantEntries)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same entries through the posting core in one transaction.
void BM_PostEntriesDirectly(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company(("post-" + std::to_string(round++) + ".db").c_str());
    std::int64_t rent = 0, cash = 0;
    {
      auto c = db->lock();
      auto st = c.prepare("SELECT (SELECT id FROM accounts WHERE account_number = '6200'), (SELECT id FROM accounts WHERE account_number = '1000')");
      require(st && st->step().value_or(false), "accounts");
      rent = st->get_int64(0).value_or(0);
      cash = st->get_int64(1).value_or(0);
    }
    state.ResumeTiming();
    auto c = db->lock();
    auto tx = db::Transaction::begin(c);
    require(tx.has_value(), "begin");
    for (int i = 0; i < kEntries; ++i) {
      const double amount = 10 + i % 97;
      models::JournalEntry e;
      e.entry_date = "2025-01-15";
      e.description = "From your accountant: Journal entry";
      e.source_type = "accountant";
      e.is_posted = true;
      e.is_adjusting = true;
      models::JournalEntryLine d, k;
      d.account_id = rent;
      d.debit_amount = amount;
      k.account_id = cash;
      k.credit_amount = amount;
      k.line_order = 1;
      e.lines = {d, k};
      require(ledger_service::post(*db, std::move(e), {.fresh = true, .system_number = true, .number_prefix = "ACC-"}).has_value(), "post");
    }
    require(tx->commit().has_value(), "commit");
  }
  bench::report_count(state, "entries", kEntries);
}
BENCHMARK(BM_PostEntriesDirectly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
