// The company file's safety on the 1M-line books: how long a backup holds the database lock
// against a bare "VACUUM INTO" of the same file (the floor; the backup's check of its copy runs
// outside the lock), a rebuild of a sound file against that floor, the thorough health check, the
// books check against one bare pass over the lines, and the JSON and CSV exports with the memory
// they take beside the file they write.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "bench_support.h"
#include "db/books_check.h"
#include "db/database.h"
#include "db/migrator.h"
#include "services/backup/backup_files.h"
#include "services/backup/books_file_check.h"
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

// Wall and CPU time of this thread since the last mark.
class StageClock {
 public:
  StageClock() { mark(); }
  std::pair<double, double> lap_ms() {
    const auto wall = wall_;
    const auto cpu = cpu_;
    mark();
    return {std::chrono::duration<double, std::milli>(wall_ - wall).count(), 1e3 * (cpu_ - cpu)};
  }

 private:
  void mark() {
    wall_ = std::chrono::steady_clock::now();
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    cpu_ = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_ = 0;
};

// A rebuild against a bare "VACUUM INTO" of the same file made just before it, and where its
// time goes: the new file with its schema, the copy of the two large tables and of all the
// others (the company's lock is held for the copy alone), the plain indexes, the full check.
void BM_RebuildSoundFile(benchmark::State& state) {
  auto& db = books.get();
  std::map<std::string, std::pair<double, double>> stages;  // wall, CPU in ms
  const auto add = [&](const std::string& stage, std::pair<double, double> ms) {
    stages[stage].first += ms.first;
    stages[stage].second += ms.second;
  };
  for (auto _ : state) {
    state.PauseTiming();
    const auto bare = fresh_target("bare-copy.db");
    StageClock bare_clock;
    {
      auto conn = db.lock();
      const std::string sql = "VACUUM INTO '" + bare.string() + "'";
      require(sqlite3_exec(conn.raw(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "bare copy");
    }
    add("vacuum_into", bare_clock.lap_ms());
    const auto target = fresh_target("rebuilt.db");
    StageClock clock;
    state.ResumeTiming();
    auto report = backup::rebuild_database(db, target.string(), [&](std::string_view stage) {
      const auto ms = clock.lap_ms();
      if (stage == "copy journal_entries" || stage == "copy journal_entry_lines")
        add(std::string(stage.substr(5)), ms);
      else if (stage.starts_with("copy"))
        add("copy_rest", ms);  // the other tables, the count of handed-out ids and the detach
      else
        add(std::string(stage) == "new file" ? "new_file" : std::string(stage), ms);
    });
    require(report && report->damaged.empty() && report->integrity_ok, "rebuild");
  }
  const double n = static_cast<double>(state.iterations());
  double rebuild_wall = 0, rebuild_cpu = 0;
  for (const auto& [stage, ms] : stages) {
    state.counters[stage + "_ms"] = ms.first / n;
    state.counters[stage + "_cpu_ms"] = ms.second / n;
    if (stage != "vacuum_into") {
      rebuild_wall += ms.first;
      rebuild_cpu += ms.second;
    }
  }
  state.counters["over_vacuum_into"] = rebuild_wall / stages["vacuum_into"].first;
  state.counters["cpu_over_vacuum_into"] = rebuild_cpu / stages["vacuum_into"].second;
  report_size(state);
}
BENCHMARK(BM_RebuildSoundFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullDatabaseHealth(benchmark::State& state) {
  auto& db = books.get();
  for (auto _ : state) require(backup::full_database_health(db).ok, "full check");
  report_size(state);
}
BENCHMARK(BM_FullDatabaseHealth)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The books check a restore runs on its candidate, against its floor: one bare pass summing
// every line's two amounts by entry, which any check that every entry balances must make.
void BM_BareSumOfLinesByEntry(benchmark::State& state) {
  auto& db = books.get();
  for (auto _ : state) {
    auto conn = db.lock();
    require(sqlite3_exec(conn.raw(),
                         "SELECT journal_entry_id, SUM(debit_amount), SUM(credit_amount) FROM journal_entry_lines "
                         "GROUP BY journal_entry_id",
                         nullptr, nullptr, nullptr) == SQLITE_OK,
            "bare sum");
  }
  report_size(state);
}
BENCHMARK(BM_BareSumOfLinesByEntry)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BooksCheck(benchmark::State& state) {
  auto& db = books.get();
  for (auto _ : state) {
    auto faults = db::books_faults(db, 1);
    require(faults && faults->empty(), "sound books");
  }
  report_size(state);
}
BENCHMARK(BM_BooksCheck)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole check a restore and an accountant's copy run on a file from outside, on a backup of
// the 1M-line books: schema, integrity, foreign keys, every table's rows for infinite numbers, and
// the books check. The schemas it compares against are made before the first timed run.
void BM_CheckBackupFile(benchmark::State& state) {
  const fs::path copy = fresh_target("backup-checked.db");
  require(backup::vacuum_into(books.get(), copy).has_value(), "backup");
  require(!backup::check_books_file(copy).has_value(), "a sound backup passes");
  for (auto _ : state) require(!backup::check_books_file(copy).has_value(), "a sound backup passes");
  report_size(state);
}
BENCHMARK(BM_CheckBackupFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first check of a file at a version not met before in the process, which must first know
// what that version's schema is: one run each at three versions (a settings table alone, so the
// check stops at the first table it lacks).
void BM_FirstCheckOfAnOlderVersion(benchmark::State& state) {
  int at = 0;
  for (auto _ : state) {
    const int version = std::array{30, 118, db::schema_version() - 1}[static_cast<std::size_t>(at++ % 3)];
    state.PauseTiming();
    const fs::path file = fresh_target("older-version.db");
    {
      sqlite3* conn = nullptr;
      require(sqlite3_open(file.c_str(), &conn) == SQLITE_OK, "open");
      require(sqlite3_exec(conn, ("CREATE TABLE company_settings (id INTEGER); PRAGMA user_version = " +
                                  std::to_string(version)).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
              "settings table");
      sqlite3_close(conn);
    }
    state.ResumeTiming();
    const auto refusal = backup::check_books_file(file);
    require(refusal && refusal->fault == backup::BooksFileFault::missing_table, "a table is missing");
  }
}
BENCHMARK(BM_FirstCheckOfAnOlderVersion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
