// Saved import profiles: saving by name without regard to case, the list's order, the column
// check, and stored groupings that no longer read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/one_row.h"
#include <fmt/format.h>
#include "services/imports/import_profile_service.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

namespace dis = data_import_service;

// Each test starts from the fixture's company database and drives the import profile service
// through its public calls. Profiles built by profile() go in through upsert, and names() reads
// the list back in the service's own order. Where a state can't be reached by saving, such as a
// last-used time or a damaged grouping, the test writes to the import_profiles table with SQL.
class ImportProfilesTest : public CompanyDbTest {
 protected:
  static dis::ImportProfile profile(std::string name, std::string group_by = "Order #") {
    dis::ImportProfile p;
    p.name = std::move(name);
    p.mapping.group_by = std::move(group_by);
    p.mapping.kind = dis::GroupedKind::Invoice;
    return p;
  }
  void exec(const std::string& sql) {
    auto c = db->lock();
    ASSERT_TRUE(c.exec(sql)) << sql;
  }
  // A failed load is recorded as a test failure and gives an empty list, so a check for an empty
  // list can't pass because loading broke.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto list = dis::load_import_profiles(*db);
    EXPECT_TRUE(list);
    if (list)
      for (const auto& p : *list) out.push_back(p.name);
    return out;
  }
};

TEST_F(ImportProfilesTest, SavesByNameWithoutRegardToCase) {
  auto first = dis::upsert_import_profile(*db, profile("  Shop export  "));
  ASSERT_TRUE(first);
  auto again = profile("SHOP EXPORT", "Order");
  again.id = 999;  // ids sent with a save take no part
  auto second = dis::upsert_import_profile(*db, again);
  ASSERT_TRUE(second);
  // The same id means the second save updated the first row. That row keeps its trimmed first
  // name, while the grouping column changes from "Order #" to "Order".
  EXPECT_EQ(*second, *first);
  auto stored = dis::find_import_profile(*db, *first);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Shop export");
  EXPECT_EQ(stored->mapping.group_by, "Order");

  auto blank = dis::upsert_import_profile(*db, profile("   "));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().to_string(), "Validation error: Give the mapping a name so you can find it again.");
  EXPECT_EQ(names(), std::vector<std::string>{"Shop export"});
}

TEST_F(ImportProfilesTest, ListsUsedFirstThenByName) {
  for (const char* n : {"beta", "Alpha", "used long ago", "used lately"})
    ASSERT_TRUE(dis::upsert_import_profile(*db, profile(n)));
  // None has been used yet, so the name alone decides, whatever the order of saving.
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "beta", "used lately", "used long ago"}));
  exec("UPDATE import_profiles SET last_used_at = '2024-01-01 10:00:00' WHERE name = 'used long ago'");
  exec("UPDATE import_profiles SET last_used_at = '2024-06-01 10:00:00' WHERE name = 'used lately'");
  EXPECT_EQ(names(), (std::vector<std::string>{"used lately", "used long ago", "Alpha", "beta"}));
}

TEST_F(ImportProfilesTest, AGroupingThatNoLongerReadsIsLeftOutUntilSavedAgain) {
  auto id = dis::upsert_import_profile(*db, profile("Orders"));
  ASSERT_TRUE(id);
  // In turn: a kind that isn't accepted, a missing group_by, text that isn't JSON, and a good
  // object followed by extra text.
  for (const char* grouping : {R"({"group_by":"x","kind":"estimate"})", R"({"kind":"invoice"})", "not json",
                               R"({"group_by":"x","kind":"invoice"} trailing)"}) {
    SCOPED_TRACE(grouping);
    // c stays held to the end of the pass, so names() and the column check must work while this
    // thread already holds the lock.
    auto c = db->lock();
    auto st = c.prepare("UPDATE import_profiles SET mapping = ?1 WHERE id = ?2");
    ASSERT_TRUE(st);
    st->bind_all(std::string(grouping), *id);
    ASSERT_TRUE(st->run());
    // One unreadable row must not fail the whole load; it is only skipped.
    EXPECT_TRUE(names().empty());
    auto found = dis::check_import_profile_columns(*db, *id, {});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().to_string(), fmt::format("Not found: Import profile {} not found", *id));
  }
  // The hidden row still owns its name. The result "Orders", not "orders", shows that this save
  // repaired that row instead of adding another.
  ASSERT_TRUE(dis::upsert_import_profile(*db, profile("orders")));
  EXPECT_EQ(names(), std::vector<std::string>{"Orders"});
}

TEST_F(ImportProfilesTest, ChecksTheColumnsAFileLacks) {
  auto p = profile("Orders");
  p.mapping.kind_column = "Order #";
  // "Order #" is now also the group_by and kind column. With no headers the answer is still
  // {"Order #", "SKU"}: each column once, in order of first mention.
  p.mapping.line_fields.push_back({"sku", {"SKU", "Order #"}, " ", false});
  auto id = dis::upsert_import_profile(*db, p);
  ASSERT_TRUE(id);
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {{" Order # ", "Qty"}, {"SKU"}},  // Order # named twice, asked once, matched trimmed
      {{"Order #", "sku"}, {"SKU"}},     // case counts
      {{"Order #", "SKU"}, {}},
      {{}, {"Order #", "SKU"}},
  };
  for (const auto& c : cases) {
    auto missing = dis::check_import_profile_columns(*db, *id, c.headers);
    // Missing columns are a normal result, not an error; an empty list means the file fits.
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, c.missing);
  }
  EXPECT_TRUE(dis::delete_import_profile_row(*db, *id));
  EXPECT_TRUE(dis::delete_import_profile_row(*db, *id));  // a second delete changes nothing
  EXPECT_TRUE(names().empty());
}

TEST_F(ImportProfilesTest, TheGroupingRoundTripsAsCompactJson) {
  auto p = profile("Orders");
  p.mapping.kind = dis::GroupedKind::PurchaseOrder;
  p.mapping.kind_values = {"PO"};
  p.mapping.header_fields.push_back({"vendor", {"Supplier"}, " ", false});
  p.mapping.create_missing_products = true;
  auto id = dis::upsert_import_profile(*db, p);
  ASSERT_TRUE(id);
  auto c = db->lock();
  auto text = db::query_one(c, "SELECT mapping FROM import_profiles WHERE id = ?1",
                            [](const db::Statement& st) { return st.get_text(0); }, *id);
  ASSERT_TRUE(text && *text);
  // The comparison is on exact text, so key order matters, and unset values must be written out as
  // null, [] or false.
  EXPECT_EQ(**text,
            R"({"group_by":"Order #","kind":"purchase_order","kind_column":null,"kind_values":["PO"],)"
            R"("header_fields":[{"field":"vendor","columns":["Supplier"],"separator":" ","as_attributes":false}],)"
            R"("line_fields":[],"create_missing_customers":false,"create_missing_products":true})");
}

}  // namespace
}  // namespace velquorn::test
