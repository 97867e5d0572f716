// The company file's safety on the 1M-line books: how long a backup holds the database lock
// against a bare "VACUUM INTO" of the same file (the floor; the backup's check of its copy runs
// outside the lock), a rebuild of a sound file against that floor, and the thorough health check.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "db/database.h"
#include "services/backup/backup_files.h"
#include "services/backup/database_health_service.h"

using namespace velquorn;

namespace {

namespace fs = std::filesystem;
using bench::require;

bench::SharedCompany books([] {
  auto db = bench::open_company("backup-books.db");
  bench::load_ledger_bare(*db, bench::kLedgerAccounts, bench::kLedgerEntries);
  return db;
});

fs::path fresh_target(const char* name) {
  const fs::path p = bench::scratch_dir() / name;
  std::error_code ec;
  for (const char* s : {"", "-wal", "-shm"}) fs::remove(p.string() + s, ec);
  return p;
}

void report_size(benchmark::State& state) {
  state.counters["file_MB"] =
      static_cast<double>(fs::file_size(bench::scratch_dir() / "backup-books.db")) / 1e6;
}

// The floor: the same copy on the connection, with nothing around it.
void BM_BareVacuumInto(benchmark::State& state) {
  auto& db = books.get();
  for (auto _ : state) {
    state.PauseTiming();
    const auto target = fresh_target("bare-copy.db");
    state.ResumeTiming();
    auto conn = db.lock();
    const std::string sql = "VACUUM INTO '" + target.string() + "'";
    require(sqlite3_exec(conn.raw(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "bare copy");
  }
  report_size(state);
}
BENCHMARK(BM_BareVacuumInto)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a backup holds the lock for: its copy. The check of the copy is timed apart.
void BM_BackupLockHeld(benchmark::State& state) {
  auto& db = books.get();
  double check_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto target = fresh_target("backup-copy.db");
    state.ResumeTiming();
    require(backup::vacuum_into(db, target).has_value(), "backup copy");
    state.PauseTiming();
    const auto started = std::chrono::steady_clock::now();
    require(backup::verify_database_file(target) == true, "backup check");
    check_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.ResumeTiming();
  }
  state.counters["check_outside_lock_ms"] = 1000 * check_seconds / static_cast<double>(state.iterations());
  report_size(state);
}
BENCHMARK(BM_BackupLockHeld)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildSoundFile(benchmark::State& state) {
  auto& db = books.get();
  for (auto _ : state) {
    state.PauseTiming();
    const auto target = fresh_target("rebuilt.db");
    state.ResumeTiming();
    auto report = backup::rebuild_database(db, target.string());
    require(report && report->damaged.empty() && report->integrity_ok, "rebuild");
  }
  report_size(state);
}
BENCHMARK(BM_RebuildSoundFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullDatabaseHealth(benchmark::State& state) {
  auto& db = books.get();
  for (auto _ : state) require(backup::full_database_health(db).ok, "full check");
  report_size(state);
}
BENCHMARK(BM_FullDatabaseHealth)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

