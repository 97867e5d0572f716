// Opening a company database, and what the statement cache saves over preparing every time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "bench_support.h"
#include "db/database.h"

namespace fs = std::filesystem;
using velquorn::bench::require;
using velquorn::bench::scratch_dir;
using velquorn::db::Database;

namespace {

// A company file already at the current schema, so opening measures the open itself.
const fs::path& migrated_company() {
  // Made on the first call and kept for the process. The database closes when the lambda returns,
  // so each benchmark opens the finished file itself.
  static const fs::path file = [] {
    fs::path f = scratch_dir() / "company.db";
    auto db = Database::open(f);
    require(db.has_value(), "could not create the company file");
    return f;
  }();
  return file;
}

void BM_OpenCurrentCompany(benchmark::State& state) {
  // Fetched before the loop, so that creating the file is not timed.
  const fs::path& file = migrated_company();
  for (auto _ : state) {
    // The database is destroyed at the end of each pass, so the time covers closing as well as
    // opening.
    auto db = Database::open(file);
    benchmark::DoNotOptimize(db);
  }
}
BENCHMARK(BM_OpenCurrentCompany)->Unit(benchmark::kMillisecond);

void BM_CreateNewCompany(benchmark::State& state) {
  // Starts again at 0 whenever the library calls this function anew, so names come back. Deleting
  // each file below is what keeps every open a creation.
  int n = 0;
  for (auto _ : state) {
    const fs::path f = scratch_dir() / ("new-" + std::to_string(n++) + ".db");
    auto db = Database::open(f);
    benchmark::DoNotOptimize(db);
    state.PauseTiming();
    // Closes the database before its files are deleted, here outside the timing.
    db->reset();
    fs::remove(f);
    // The side files may already have gone with the close; removing a missing file is no error.
    fs::remove(fs::path(f.string() + "-wal"));
    fs::remove(fs::path(f.string() + "-shm"));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateNewCompany)->Unit(benchmark::kMillisecond);

constexpr const char* kLookup =
    "SELECT id, account_number, name FROM accounts WHERE account_number = ?1";

void BM_StatementCacheHit(benchmark::State& state) {
  auto db = Database::open(migrated_company());
  // Locked once for the whole loop, so locking is not timed.
  auto c = (*db)->lock();
  for (auto _ : state) {
    // The statement goes back to the cache at the end of each pass, so after the first pass SQLite
    // need not compile the text again.
    auto st = c.prepare(kLookup);
    st->bind(1, "1100");
    benchmark::DoNotOptimize(st->step());
  }
}
BENCHMARK(BM_StatementCacheHit);

void BM_PrepareEveryTime(benchmark::State& state) {
  auto db = Database::open(migrated_company());
  auto c = (*db)->lock();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.raw(), kLookup, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "1100", -1, SQLITE_STATIC);
    benchmark::DoNotOptimize(sqlite3_step(st));
    // Each pass compiles its own statement, so each must release it, and that cost belongs to the
    // comparison.
    sqlite3_finalize(st);
  }
}
BENCHMARK(BM_PrepareEveryTime);

}  // namespace
