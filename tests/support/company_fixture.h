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

// Opens (creating if needed) a database built with only the given steps: for upgrade tests.
std::unique_ptr<db::Database> open_with_steps(const std::filesystem::path& file,
                                              std::span<const db::MigrationStep> steps);

// Pins the program's clock at noon on 2024-06-15, the 15th in every time zone within twelve hours
// of UTC. A test that pins it unpins it when done: clock::set_fixed(std::nullopt).
void pin_clock_to_mid_june_2024();

// Fixture: a fresh company database per test.
class CompanyDbTest : public ::testing::Test {
 protected:
  void SetUp() override { db = fresh_company(dir.path()); }
  // The database as a state registry holds it, without taking it from the fixture.
  std::shared_ptr<db::Database> shared_db_view() const {
    return std::shared_ptr<db::Database>(db.get(), [](db::Database*) {});
  }
  TempDir dir;
  std::unique_ptr<db::Database> db;
};

}  // namespace velquorn::test
