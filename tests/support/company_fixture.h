#pragma once
// Test companies: each test gets its own copy of a company database that was migrated once per
// test process, so no test pays for the full schema build and none touches real user data.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>

#include "db/database.h"

namespace velquorn::test {

// A private temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Opens a copy of the migrated template as `dir`/name. Fails the test on any error.
std::unique_ptr<db::Database> fresh_company(const std::filesystem::path& dir,
                                            const char* name = "accounting.db");

// Opens a copy of `seed` (a company a SeededCompany keeps) as `dir`/name. Fails the test on any
// error.
std::unique_ptr<db::Database> company_from(const std::filesystem::path& seed, const std::filesystem::path& dir,
                                           const char* name = "accounting.db");

// Books every test of a fixture starts from, made by the first test that needs them and copied
// for the others, as the migrated template is: a fixture whose tests each wrote the same long
// register or company of documents first (through the commands, as the program writes them)
// makes it once a process. A build makes the same rows every time (the clock is pinned, ids come
// in order), so the copy holds what the test would have made; what the build answered (the ids
// it was given) the fixture keeps beside it. Each copy is opened afresh, as a company is.
class SeededCompany {
 public:
  // The file to copy once kept; empty until then.
  const std::filesystem::path& file() const { return file_; }
  bool made() const { return !file_.empty(); }
  // Keeps what `db` holds now for the tests after this one, unless this one has failed by then
  // (the next then builds again, and fails the same way).
  void keep(db::Database& db);

 private:
  std::unique_ptr<TempDir> dir_;
  std::filesystem::path file_;
};

// Opens (creating if needed) a database built with only the given steps: for upgrade tests.
std::unique_ptr<db::Database> open_with_steps(const std::filesystem::path& file,
                                              std::span<const db::MigrationStep> steps);

// Pins the program's clock at noon on 2024-06-15, the 15th in every time zone within twelve hours
// of UTC. A test that pins it unpins it when done: clock::set_fixed(std::nullopt).
void pin_clock_to_mid_june_2024();

// Fixture: a fresh company database per test, or a copy of `start_from` when a fixture sets it
// (a SeededCompany's file) before this SetUp runs.
class CompanyDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = start_from.empty() ? fresh_company(dir.path()) : company_from(start_from, dir.path());
  }
  // The database as a state registry holds it, without taking it from the fixture.
  std::shared_ptr<db::Database> shared_db_view() const {
    return std::shared_ptr<db::Database>(db.get(), [](db::Database*) {});
  }
  std::filesystem::path start_from;
  TempDir dir;
  std::unique_ptr<db::Database> db;
};

}  // namespace velquorn::test
