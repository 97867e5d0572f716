#include "support/company_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>

#include "common/clock.h"

namespace velquorn::test {

namespace fs = std::filesystem;

void pin_clock_to_mid_june_2024() {
  using namespace std::chrono;
  clock::set_fixed(sys_days{year{2024} / June / 15} + hours{12});
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "velquorn-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// The migrated template lives for the whole test process.
const fs::path& template_file() {
  static TempDir* dir = new TempDir();  // never destroyed before the last test ran
  static const fs::path file = [] {
    const fs::path f = dir->path() / "template.db";
    {
      auto db = db::Database::open(f);
      if (!db) {
        ADD_FAILURE() << "cannot build the template company: " << db.error().message;
        return f;
      }
      auto c = (*db)->lock();
      // Fold the write-ahead log into the main file so a plain copy holds everything.
      (void)c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return f;
  }();
  // A death test's child ends through exit() too: only the process that made the folder takes
  // it away, or the child would leave every later test of the parent without its template.
  static const pid_t owner = ::getpid();
  static const bool cleanup = [] {
    std::atexit([] {
      if (::getpid() == owner) delete dir;
    });
    return true;
  }();
  (void)cleanup;
  return file;
}

}  // namespace

namespace {

std::unique_ptr<db::Database> open_copy(const fs::path& from, const fs::path& dir, const char* name) {
  static std::mutex m;
  fs::path target = dir / name;
  {
    std::lock_guard g(m);
    fs::copy_file(from, target, fs::copy_options::overwrite_existing);
  }
  auto db = db::Database::open(target);
  if (!db) {
    ADD_FAILURE() << "cannot open the test company: " << db.error().message;
    return nullptr;
  }
  // A test company goes with its folder, and no test here is about a machine losing power:
  // waiting for every commit to reach the disk cost the longer tests more time than their work.
  // What other connections and processes read is the same, and a killed process loses nothing
  // the system already holds.
  (void)(*db)->lock().exec("PRAGMA synchronous = OFF");
  return std::move(*db);
}

}  // namespace

std::unique_ptr<db::Database> fresh_company(const fs::path& dir, const char* name) {
  return open_copy(template_file(), dir, name);
}

std::unique_ptr<db::Database> company_from(const fs::path& seed, const fs::path& dir, const char* name) {
  return open_copy(seed, dir, name);
}

void SeededCompany::keep(db::Database& db) {
  if (::testing::Test::HasFailure()) return;
  auto folder = std::make_unique<TempDir>();
  const fs::path file = folder->path() / "seed.db";
  {
    auto c = db.lock();
    // Every page written folded into the main file, so that a plain copy holds everything; a
    // checkpoint another connection kept from finishing leaves the books unkept.
    auto folded = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(folded) << folded.error().message;
    auto row = folded->step();
    ASSERT_TRUE(row && *row);
    ASSERT_EQ(folded->get_int64(0).value_or(1), 0) << "the write-ahead log could not be folded in";
    std::error_code ec;
    fs::copy_file(db.path(), file, ec);
    ASSERT_FALSE(ec) << "cannot keep the seeded company: " << ec.message();
  }
  dir_ = std::move(folder);
  file_ = file;
}

std::unique_ptr<db::Database> open_with_steps(const fs::path& file,
                                              std::span<const db::MigrationStep> steps) {
  db::Database::Options opts;
  opts.steps = steps;
  auto db = db::Database::open(file, opts);
  if (!db) {
    ADD_FAILURE() << "cannot open " << file << ": " << db.error().message;
    return nullptr;
  }
  return std::move(*db);
}

}  // namespace velquorn::test
