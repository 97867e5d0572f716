#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/collation.h"
#include "support/company_fixture.h"

using velquorn::db::natural_compare;
using velquorn::db::natural_sort_key;

namespace {

int key_order(const std::string& a, const std::string& b) {
  const int c = natural_sort_key(a).compare(natural_sort_key(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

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
    EXPECT_EQ(key_order(c.a, c.b), c.want) << "keys of \"" << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(key_order(c.b, c.a), -c.want) << "keys of \"" << c.b << "\" vs \"" << c.a << '"';
  }
}

// The stored key must give the collation's order for any pair, not only the table's: texts built
// from pieces that meet at run edges (zeros, nines, runs of nine digits and more, which the key
// writes with a longer length, case, punctuation below and above the digits, non-ASCII, a stray
// byte) are compared both ways.
TEST(NaturalSort, KeyOrderIsTheCollationsOrder) {
  const std::vector<std::string> pieces = {
      "0", "00", "1", "9", "10", "000000000", "123456789", "999999999", "1000000000",
      "0000000000001", "a", "A", "b", "-", "/", ":", " ", "\xC3\xA9", "\xFF", "INV-", "inv"};
  std::mt19937 rng(67);
  std::vector<std::string> texts = {""};
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (int n = static_cast<int>(rng() % 5); n >= 0; --n) t += pieces[rng() % pieces.size()];
    texts.push_back(std::move(t));
  }
  std::vector<std::string> keys;
  for (const auto& t : texts) keys.push_back(natural_sort_key(t));
  int mismatches = 0;
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const int by_key = keys[i] < keys[j] ? -1 : keys[j] < keys[i] ? 1 : 0;
      const int by_collation = natural_compare(texts[i], texts[j]);
      if (by_key != by_collation && ++mismatches <= 10)
        ADD_FAILURE() << '"' << texts[i] << "\" vs \"" << texts[j] << "\": collation "
                      << by_collation << ", keys " << by_key;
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

  auto keyed = c.prepare("SELECT v FROM t ORDER BY natural_sort_key(v)");
  ASSERT_TRUE(keyed);
  got.clear();
  while (*keyed->step()) got.push_back(*keyed->get_text(0));
  EXPECT_EQ(got, (std::vector<std::string>{"Item 1", "item 2", "Item 10"}));
  auto null_key = c.prepare("SELECT natural_sort_key(NULL) IS NULL");
  ASSERT_TRUE(null_key);
  ASSERT_TRUE(*null_key->step());
  EXPECT_EQ(null_key->get_int64(0).value_or(0), 1);
}
