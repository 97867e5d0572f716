// The books of a company file left by another program: the browser tests drive their payroll
// scenarios through the page, stop the server and name the file here. Without a file named the
// test has nothing to check and is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/database.h"
#include "support/books_invariants.h"

namespace velquorn::test {
namespace {

TEST(CompanyFileInvariants, TheNamedCompanyFileKeepsTheBooks) {
  const char* named = std::getenv("VELQUORN_BOOKS_FILE");
  if (named == nullptr || *named == '\0') GTEST_SKIP() << "VELQUORN_BOOKS_FILE names no company file";
  const std::filesystem::path file(named);
  // Opening migrates and would create a missing file: a wrong path must fail, not pass empty.
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  auto db = db::Database::open(file);
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_TRUE(books_invariants(**db));
}

}  // namespace
}  // namespace velquorn::test
