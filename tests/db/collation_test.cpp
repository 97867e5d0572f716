#include <gtest/gtest.h>

#include "db/collation.h"
#include "support/company_fixture.h"

using velquorn::db::natural_compare;

TEST(NaturalSort, OrderTable) {
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {
      {"Item 2", "Item 10", -1},
      {"INV-999", "INV-1000", -1},
      {"a9b", "a10a", -1},
      {"abc", "ABC", 0},
      {"Widget 7", "widget 7", 0},
      {"a1", "a01", -1},
      {"a01", "a001", -1},
      {"0", "00", -1},
      {"a01z", "a1a", 1},
      {"a", "a0", -1},
      {"a", "ab", -1},
      {"", "a", -1},
      {"", "", 0},
      {"_x", "Bx", -1},
      {"file 1", "file-1", -1},
      {"file-1", "file1", -1},
      {"9", "a", -1},
      {"\xC3\x89", "\xC3\xA9", -1},  // É before é, not folded together
      {"z", "\xC3\xA9", -1},         // non-ASCII after every ASCII character
      {"123456789012345678901234567890", "12345678901234567890123456789", 1},
      {"x123456789012345678901234567890y", "x123456789012345678901234567891a", -1},
      {"\xFF", "\xEF\xBF\xBD", 0},    // a stray byte reads as U+FFFD
      {"\xE2\x82", "\xEF\xBF\xBD", 0}, // a truncated sequence is one replacement
      {"\xE2\x82x", "\xEF\xBF\xBDx", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(natural_compare(c.a, c.b), c.want) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(natural_compare(c.b, c.a), -c.want) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(NaturalSort, IsRegisteredOnEveryConnection) {
  velquorn::test::TempDir dir;
  auto db = velquorn::db::Database::open(dir / "a.db", {.steps = {}});
  ASSERT_TRUE(db);
  auto c = (*db)->lock();
  ASSERT_TRUE(c.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('Item 10'), ('item 2'), ('Item 1')"));
  auto st = c.prepare("SELECT v FROM t ORDER BY v COLLATE NATURALSORT");
  ASSERT_TRUE(st);
  std::vector<std::string> got;
  while (*st->step()) got.push_back(*st->get_text(0));
  EXPECT_EQ(got, (std::vector<std::string>{"Item 1", "item 2", "Item 10"}));
}
