// The company file's safety on the 1M-line books: how long a backup holds the database lock
// against a bare "VACUUM INTO" of the same file (the floor; the backup's check of its copy runs
// outside the lock), a rebuild of a sound file against that floor, the thorough health check, and
// the JSON and CSV exports with the memory they take beside the file they write.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "db/database.h"
#include "services/backup/backup_files.h"
#include "services/backup/database_health_service.h"
#include "services/backup/export_service.h"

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

// The memory an export takes at its peak beyond what was in use before it, against the size of
// the file it wrote (the goal: at most three times the file).
template <class Export>
void measure_export(benchmark::State& state, const char* name, Export write) {
  const fs::path target = fresh_target(name);
  double peak_ratio = 0;
  double file_mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(target);
    const long before = bench::status_kib("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the high-water mark from now
    state.ResumeTiming();
    write(target);
    state.PauseTiming();
    const long added_kib = bench::status_kib("VmHWM:") - before;
    file_mb = static_cast<double>(fs::file_size(target)) / 1e6;
    peak_ratio = static_cast<double>(added_kib) * 1024.0 / static_cast<double>(fs::file_size(target));
    state.ResumeTiming();
  }
  state.counters["written_MB"] = file_mb;
  state.counters["peak_over_file"] = peak_ratio;
}

void BM_SaveJsonExport(benchmark::State& state) {
  auto& db = books.get();
  measure_export(state, "export.json", [&](const fs::path& target) {
    auto document = export_service::build_export_document(db, export_service::DocumentLayout::indented);
    require(document.has_value(), "JSON export");
    require(export_service::save_export_text(target.string(), *document).has_value(), "JSON save");
  });
}
BENCHMARK(BM_SaveJsonExport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveCsvExportOfLines(benchmark::State& state) {
  auto& db = books.get();
  measure_export(state, "journal_entry_lines.csv", [&](const fs::path& target) {
    auto text = export_service::build_table_csv(db, "journal_entry_lines");
    require(text.has_value(), "CSV export");
    require(export_service::save_export_text(target.string(), *text).has_value(), "CSV save");
  });
}
BENCHMARK(BM_SaveCsvExportOfLines)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
