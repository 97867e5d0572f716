// The books rules run on a company file a browser scenario leaves behind. The scenario stops its
// server first, then names the file:
//
//   VELQUORN_INVARIANTS_FILE=<data folder>/…/accounting.db
//   build-test/test_payroll --gtest_filter=CompanyFileInvariants.*   (in the same environment)
//
// Without the variable the test has nothing to look at and is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/database.h"
#include "support/books_invariants.h"

namespace velquorn::test {

TEST(CompanyFileInvariants, TheNamedCompanyFileKeepsTheBooksRules) {
  const char* named = std::getenv("VELQUORN_INVARIANTS_FILE");
  if (named == nullptr || *named == '\0') GTEST_SKIP() << "no company file named";
  const std::filesystem::path file(named);
  // Opening migrates and would create a missing file: a wrong path must fail, not pass empty.
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  auto db = db::Database::open(file);
  ASSERT_TRUE(db.has_value()) << db.error().message;
  EXPECT_TRUE(books_invariants(**db));
}

}  // namespace velquorn::test
