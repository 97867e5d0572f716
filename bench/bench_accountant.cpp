// The accountant's copy on the 1M-line books: how long the export holds the company's lock (the
// longest wait of another thread for it while the export runs) against a bare "VACUUM INTO" of the
// same file, the whole export and the memory it adds, and posting 1,000 of the accountant's
// entries through the import against posting the same entries with the posting core in one
// transaction, with and without the import's one key derivation.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "common/json.h"
#include "db/database.h"
#include "services/accountant_copy/accountant_copy_service.h"
#include "services/accountant_copy/accountant_file.h"
#include "services/accountant_copy/accountant_import_service.h"
#include "services/accountant_copy/accountant_seal.h"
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

// The database's own size: its pages, as the copy starts from them.
double database_bytes(db::Database& db) {
  auto c = db.lock();
  auto st = c.prepare("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
  require(st && st->step().value_or(false), "database size");
  return static_cast<double>(st->get_int64(0).value_or(0));
}

// The whole export. "lock_held_ms" is the longest a second thread waited for the company's lock
// while it ran, which is how long the export kept everyone else out. The export's memory is the
// rise of the process's high-water mark over the resident size just before it (the books this
// program loaded and keeps open are not the export's), against the database's size.
void BM_ExportAccountantCopy(benchmark::State& state) {
  auto& db = books.get();
  const fs::path target = bench::scratch_dir() / "books.orvoaccountant";
  const double db_bytes = database_bytes(db);
  double longest_wait = 0;
  long rise_kib = 0;
  long before_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before_kib = bench::status_kib("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the high-water mark from now
    state.ResumeTiming();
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
    rise_kib = std::max(rise_kib, bench::status_kib("VmHWM:") - before_kib);
  }
  state.counters["lock_held_ms"] = longest_wait;
  state.counters["db_MB"] = db_bytes / 1e6;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
  state.counters["resident_before_MB"] = static_cast<double>(before_kib) * 1024.0 / 1e6;
  state.counters["export_peak_MB"] = static_cast<double>(rise_kib) * 1024.0 / 1e6;
  state.counters["export_peak_over_db"] = static_cast<double>(rise_kib) * 1024.0 / db_bytes;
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

// A company that sent the copy `copy_id`, and the file of its accountant's 1,000 entries.
struct ImportCase {
  std::unique_ptr<db::Database> db;
  fs::path file;
};
ImportCase import_case(int round) {
  ImportCase out{bench::open_company(("import-" + std::to_string(round) + ".db").c_str()),
                 bench::scratch_dir() / ("entries-" + std::to_string(round) + ".orvochanges")};
  const std::string copy_id = "copy-" + std::to_string(round);
  {
    auto c = out.db->lock();
    require(c.exec("INSERT INTO accountant_copies_sent (copy_id, exported_at) VALUES ('" + copy_id + "', 'x')").has_value(), "sent");
  }
  accountant_file::ChangesManifest m{1, "Bench", "x", "y", kEntries, "2.2.3"};
  auto file = accountant_seal::seal_file(accountant_file::kChangesMagic, json(m).dump(), changes_payload(copy_id).dump(), kPassphrase);
  require(file.has_value(), "seal");
  std::ofstream(out.file, std::ios::binary) << *file;
  return out;
}
void import_entries(ImportCase& c) {
  auto ids = accountant_import_service::import_accountant_changes(*c.db, c.file.string(), kPassphrase);
  require(ids && ids->size() == kEntries, "import");
}

// A company to post the same entries in directly, and the two accounts they use.
struct PostingCase {
  std::unique_ptr<db::Database> db;
  std::int64_t rent = 0;
  std::int64_t cash = 0;
};
PostingCase posting_case(int round) {
  PostingCase out{bench::open_company(("post-" + std::to_string(round) + ".db").c_str())};
  auto c = out.db->lock();
  auto st = c.prepare("SELECT (SELECT id FROM accounts WHERE account_number = '6200'), (SELECT id FROM accounts WHERE account_number = '1000')");
  require(st && st->step().value_or(false), "accounts");
  out.rent = st->get_int64(0).value_or(0);
  out.cash = st->get_int64(1).value_or(0);
  return out;
}
// The floor: the same entries through the posting core in one transaction.
void post_directly(PostingCase& p) {
  auto c = p.db->lock();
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
    d.account_id = p.rent;
    d.debit_amount = amount;
    k.account_id = p.cash;
    k.credit_amount = amount;
    k.line_order = 1;
    e.lines = {d, k};
    require(ledger_service::post(*p.db, std::move(e), {.fresh = true, .system_number = true, .number_prefix = "ACC-"}).has_value(), "post");
  }
  require(tx->commit().has_value(), "commit");
}

void BM_ImportAccountantEntries(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = import_case(round++);
    state.ResumeTiming();
    import_entries(c);
  }
  bench::report_count(state, "entries", kEntries);
}
BENCHMARK(BM_ImportAccountantEntries)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostEntriesDirectly(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = posting_case(1000 + round++);
    state.ResumeTiming();
    post_directly(p);
  }
  bench::report_count(state, "entries", kEntries);
}
BENCHMARK(BM_PostEntriesDirectly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The one key derivation a real import pays, whatever the number of entries (its 19 MiB are
// fresh pages or reused ones as the allocator has them, which moves its time a lot).
void BM_DeriveFileKey(benchmark::State& state) {
  const std::string salt(accountant_file::kSaltBytes, 's');
  for (auto _ : state) benchmark::DoNotOptimize(accountant_seal::derive_file_key(kPassphrase, salt));
}
BENCHMARK(BM_DeriveFileKey)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();



// The import against the posting floor, round by round in one run so that both meet the same
// load: the ratio is posting's time over the import's, whole (reading the file, its one key
// derivation, decrypting and reading the entries, then the analysis and the posting) and without
// the opening, whose derivation is a fixed cost whatever the number of entries. The whole import
// is also set against the floor any reader of the file must pay: posting the entries plus one
// derivation with the file's own parameters, taken in the same round ("pct_*_whole_floor").
// Times are means over the rounds, ratios the median of the rounds'.
void BM_ImportAgainstPosting(benchmark::State& state) {
  bench::Span post, derive, open, import;
  std::vector<double> cpu, cpu_opened, cpu_floor, wall, wall_opened, wall_floor;
  int round = 0;
  for (auto _ : state) {
    auto p = posting_case(2000 + round);
    auto c = import_case(2000 + round);
    ++round;
    std::string salt;
    {
      std::ifstream in(c.file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto changes = accountant_file::read_changes_container(bytes);
      require(changes.has_value(), "container");
      salt = changes->parts.salt;
    }
    const bench::Span pt = bench::measured([&] { post_directly(p); });
    const bench::Span dt = bench::measured([&] {
      auto key = accountant_seal::derive_file_key(kPassphrase, salt);
      require(key.has_value(), "derive");
      benchmark::DoNotOptimize(key);
    });
    std::optional<accountant_import_service::OpenedChanges> opened;
    const bench::Span ot = bench::measured([&] {
      auto file = accountant_import_service::open_changes_file(c.file.string(), kPassphrase);
      require(file.has_value(), "open");
      opened = std::move(*file);
    });
    const bench::Span it = bench::measured([&] {
      auto ids = accountant_import_service::import_opened_changes(*c.db, *opened);
      require(ids && ids->size() == kEntries, "import");
    });
    post.wall_ms += pt.wall_ms, post.cpu_ms += pt.cpu_ms;
    derive.wall_ms += dt.wall_ms, derive.cpu_ms += dt.cpu_ms;
    open.wall_ms += ot.wall_ms, open.cpu_ms += ot.cpu_ms;
    import.wall_ms += it.wall_ms, import.cpu_ms += it.cpu_ms;
    cpu.push_back(100 * pt.cpu_ms / (ot.cpu_ms + it.cpu_ms));
    cpu_opened.push_back(100 * pt.cpu_ms / it.cpu_ms);
    cpu_floor.push_back(100 * (pt.cpu_ms + dt.cpu_ms) / (ot.cpu_ms + it.cpu_ms));
    wall.push_back(100 * pt.wall_ms / (ot.wall_ms + it.wall_ms));
    wall_opened.push_back(100 * pt.wall_ms / it.wall_ms);
    wall_floor.push_back(100 * (pt.wall_ms + dt.wall_ms) / (ot.wall_ms + it.wall_ms));
  }
  const double n = round;
  state.counters["post_cpu_ms"] = post.cpu_ms / n;
  state.counters["derive_cpu_ms"] = derive.cpu_ms / n;
  state.counters["open_cpu_ms"] = open.cpu_ms / n;
  state.counters["import_opened_cpu_ms"] = import.cpu_ms / n;
  state.counters["post_wall_ms"] = post.wall_ms / n;
  state.counters["derive_wall_ms"] = derive.wall_ms / n;
  state.counters["open_wall_ms"] = open.wall_ms / n;
  state.counters["import_opened_wall_ms"] = import.wall_ms / n;
  state.counters["pct_cpu"] = bench::median(cpu);
  state.counters["pct_cpu_opened"] = bench::median(cpu_opened);
  state.counters["pct_cpu_whole_floor"] = bench::median(cpu_floor);
  state.counters["pct_wall"] = bench::median(wall);
  state.counters["pct_wall_opened"] = bench::median(wall_opened);
  state.counters["pct_wall_whole_floor"] = bench::median(wall_floor);
}
BENCHMARK(BM_ImportAgainstPosting)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
