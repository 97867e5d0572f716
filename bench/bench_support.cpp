#include "bench_support.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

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

}  // namespace velquorn::bench
