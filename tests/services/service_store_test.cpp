// The service item store: numbering of codes left blank, codes kept exactly as given, the unique
// code, reading by code and by id, the input checks, the list's filters and order, and the
// database's refusal to delete a service that a document line uses.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "services/service_fixture.h"
#include "services/catalog/service_item_service.h"

namespace velquorn::test {
namespace {

using namespace service_item_service;

// The order of the rows is kept, so comparing the names also checks how the list is sorted.
std::vector<std::string> names_of(const std::vector<ServiceListRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

// The number is the highest stored id plus one, padded with zeros to at least four digits: 41
// gives SVC-0042, while 12344 gives SVC-12345 with nothing cut off.
TEST_F(ServiceTest, BlankCodeIsNumberedAfterTheHighestId) {
  struct Case {
    const char* label;
    std::optional<std::int64_t> highest_id;  // a row already stored with this id; none: empty table
    std::optional<std::string> code;
    std::string expected;
  };
  const Case cases[] = {
      {"first in an empty table", std::nullopt, std::nullopt, "SVC-0001"},
      {"absent code", 41, std::nullopt, "SVC-0042"},
      {"empty code", 41, std::string(""), "SVC-0042"},
      {"five digits written in full", 12344, std::string(""), "SVC-12345"},
      {"no padding beyond what the number needs", 99998, std::nullopt, "SVC-99999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs an empty table, since id 41 and the code OLD are inserted again by later
    // cases.
    exec("DELETE FROM services");
    if (c.highest_id)
      exec(fmt::format("INSERT INTO services (id, code, name) VALUES ({}, 'OLD', 'Old')", *c.highest_id));
    auto id = insert_service(*db, service("Consulting", c.code));
    ASSERT_TRUE(id) << id.error().to_string();
    auto stored = load_service(*db, *id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->code, c.expected);
  }
}

// Only an absent or empty code is replaced by a number. Three spaces count as a given code and are
// stored untrimmed, as are the spaces around " cons ".
TEST_F(ServiceTest, GivenCodeIsStoredExactlyAsGiven) {
  for (std::string code : {"CONS", " cons ", "   ", "RETURNED-CHECK"}) {
    auto id = insert_service(*db, service("Item " + code, code));
    ASSERT_TRUE(id) << id.error().to_string();
    EXPECT_EQ(load_service(*db, *id)->code, code);
  }
}

TEST_F(ServiceTest, ACodeInUseIsRefusedAndNothingIsWritten) {
  // The number the store would give next, typed by a user earlier on another service, is not
  // skipped over: the blank-code insert runs into it.
  add("Typed ahead", "SVC-0002");  // id 1
  // With id 1 as the highest, the next number is 2, so the generated code is the SVC-0002 already
  // taken. The insert is refused; no further number is tried.
  auto blank = insert_service(*db, service("Blank code", ""));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().to_string(), "Validation error: Another record already has this code.");

  add("Consulting", "SVC-0042");
  // Counted after both seeded rows are in, so that an unchanged count shows the refused insert
  // left no row behind.
  const auto before = scalar_int("SELECT COUNT(*) FROM services");
  auto dup = insert_service(*db, service("Design", "SVC-0042"));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "Validation error: Another record already has this code.");
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM services"), before);
}

// The flags and the price are set away from the values a new service gets by default, so a column
// missing from the insert or the read would show up as a wrong value.
TEST_F(ServiceTest, EveryFieldIsStoredAndReadBack) {
  const auto income = scalar_int("SELECT id FROM accounts WHERE account_number = '4000'");
  // The rate is stored first because the service below refers to it by id 7.
  exec("INSERT INTO tax_rates (id, name, rate) VALUES (7, 'State', 0.0625)");
  models::Service s = service("Design work", "DES");
  s.description = "Layouts and artwork";
  s.default_price = 87.5;
  s.income_account_id = income;
  s.tax_rate_id = 7;
  s.is_taxable = false;
  s.is_active = false;
  s.id = 999;                      // ignored on insert
  s.created_at = "1999-01-01";     // ignored on insert
  auto id = insert_service(*db, s);
  ASSERT_TRUE(id);
  EXPECT_NE(*id, 999);
  auto stored = load_service(*db, *id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->id, *id);
  EXPECT_EQ(stored->code, "DES");
  EXPECT_EQ(stored->name, "Design work");
  EXPECT_EQ(stored->description, "Layouts and artwork");
  EXPECT_DOUBLE_EQ(stored->default_price, 87.5);
  EXPECT_EQ(stored->income_account_id, income);
  EXPECT_EQ(stored->tax_rate_id, 7);
  EXPECT_FALSE(stored->is_taxable);
  EXPECT_FALSE(stored->is_active);
  // The timestamp is asserted to be present before the next line dereferences it.
  ASSERT_TRUE(stored->created_at);
  EXPECT_NE(*stored->created_at, "1999-01-01");
  EXPECT_TRUE(stored->updated_at);

  // A flag written by another program as something other than 0 or 1 still reads as set.
  exec(fmt::format("UPDATE services SET is_active = 2, is_taxable = 0 WHERE id = {}", *id));
  // The same statement set is_taxable to 0, so this one read covers both a nonzero flag that is
  // not 1 and a plain zero.
  stored = load_service(*db, *id);
  EXPECT_TRUE(stored->is_active);
  EXPECT_FALSE(stored->is_taxable);
}

TEST_F(ServiceTest, CodeLookupIsExactAndCaseSensitive) {
  const auto id = add("Consulting", "CONS");
  auto found = find_service_by_code(*db, "CONS");
  ASSERT_TRUE(found);
  // The result has two layers: the outer one says whether the query ran, the inner one whether a
  // row matched. A missing code is therefore a success holding nothing, which the loop below
  // checks.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->id, id);
  // These differ from CONS by letter case, a trailing or leading space, a missing letter, or
  // everything; a lookup that trimmed, folded case or matched a prefix would find one of them.
  for (const char* other : {"cons", "CONS ", " CONS", "CON", ""}) {
    auto missing = find_service_by_code(*db, other);
    ASSERT_TRUE(missing) << other;
    EXPECT_FALSE(*missing) << other;
  }
}

TEST_F(ServiceTest, LoadingAnUnknownIdIsNotFound) {
  auto r = load_service(*db, 7);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Not found: Service 7 not found");
  // A row that cannot be read is a database fault, not a missing service.
  exec("INSERT INTO services (id, name, is_active) VALUES (8, 'Broken', NULL)");
  // The row exists, but its is_active is NULL, which does not read as a flag. The kind is compared
  // because callers have to tell this apart from a missing service.
  r = load_service(*db, 8);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
}

// The case with a blank name and a price of -1 breaks both rules and must report the name, which
// fixes the order of the checks. A price of exactly 0 is accepted; -0.01 is not.
TEST_F(ServiceTest, InputChecksNameFirstThenPrice) {
  struct Case {
    std::string name;
    double price;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"", 10, "Validation error: Service name cannot be empty"},
      {"   ", 10, "Validation error: Service name cannot be empty"},
      {"\t\n", -1, "Validation error: Service name cannot be empty"},
      {"Consulting", -0.01, "Validation error: Default price cannot be negative"},
      {"Consulting", 0, ""},
      {" Consulting ", 150, ""},
  };
  for (const auto& c : cases) {
    auto s = service(c.name);
    s.default_price = c.price;
    auto r = validate_service_input(s);
    // Tests the first character of the text: an empty string begins with the terminating zero and
    // so means that the input is accepted.
    if (*c.error) {
      ASSERT_FALSE(r) << c.name << " " << c.price;
      EXPECT_EQ(r.error().to_string(), c.error);
    } else {
      EXPECT_TRUE(r) << c.name << " " << c.price;
    }
  }
}

TEST_F(ServiceTest, UpdateWritesEveryEditableFieldAndKeepsTheCodeAsGiven) {
  const auto a = add("Consulting", "CONS");
  const auto b = add("Design", "DES");

  models::Service no_id = service("Consulting");
  auto r = update_service_row(*db, no_id);
  ASSERT_FALSE(r);
  // The store's refusal carries the "Validation error" prefix; the update command answers the same
  // missing id with the bare text.
  EXPECT_EQ(r.error().to_string(), "Validation error: Service ID required");

  // Starting from the stored record carries over its id and the fields this test does not change.
  auto changed = *load_service(*db, a);
  changed.code = "";
  changed.name = "Consulting (hourly)";
  changed.description = "Billed by the hour";
  changed.default_price = 120;
  changed.is_taxable = false;
  changed.is_active = false;
  ASSERT_TRUE(update_service_row(*db, changed));
  auto stored = *load_service(*db, a);
  EXPECT_EQ(stored.code, "");  // an empty code stays empty: no number is given on update
  EXPECT_EQ(stored.name, "Consulting (hourly)");
  EXPECT_EQ(stored.description, "Billed by the hour");
  EXPECT_DOUBLE_EQ(stored.default_price, 120);
  EXPECT_FALSE(stored.is_taxable);
  EXPECT_FALSE(stored.is_active);
  // The row has been updated successfully once by now, and its version stands at 1.
  EXPECT_EQ(scalar_int(fmt::format("SELECT row_version FROM services WHERE id = {}", a)), 1);

  // A second empty code collides with the first; absent codes (NULL) never do.
  auto other = *load_service(*db, b);
  // The first service still holds the empty code at this point, which is what makes this update
  // collide.
  other.code = "";
  r = update_service_row(*db, other);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Validation error: Another record already has this code.");
  for (auto id : {a, b}) {
    // The record is loaded afresh on each pass, so that only its code differs from what is stored.
    auto s = *load_service(*db, id);
    s.code = std::nullopt;
    ASSERT_TRUE(update_service_row(*db, s));
    EXPECT_FALSE(load_service(*db, id)->code);
  }

  // An id that names no service changes nothing and is no error.
  auto ghost = service("Ghost", "GHOST");
  ghost.id = 4242;
  // The store does not report that no row matched. A caller that needs to know must look the id up
  // itself, as the update command's "Not found" answer requires.
  EXPECT_TRUE(update_service_row(*db, ghost));
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM services WHERE code = 'GHOST'"), 0);
}

// Adds one parent document of each kind to the fresh database, all under id 1, because the line
// inserts in the cases name their document by that literal id. The customer goes in first since
// every document refers to it.
class ServiceDeleteTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    exec("INSERT INTO customers (id, company_name) VALUES (1, 'Acme')");
    exec("INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date) "
         "VALUES (1, 'INV-1', 1, '2024-05-01', '2024-05-31')");
    exec("INSERT INTO estimates (id, estimate_number, customer_id, estimate_date) "
         "VALUES (1, 'EST-1', 1, '2024-05-01')");
    exec("INSERT INTO sales_orders (id, order_number, customer_id, order_date) "
         "VALUES (1, 'SO-1', 1, '2024-05-01')");
    // The receipt also needs an income account, which is looked up by its number so that the test
    // does not depend on the account's id.
    exec("INSERT INTO sales_receipts (id, receipt_number, customer_id, receipt_date, amount, "
         "income_account_id) VALUES (1, 'SR-1', 1, '2024-05-01', 10, "
         "(SELECT id FROM accounts WHERE account_number = '4000'))");
    exec("INSERT INTO customer_credits (id, credit_number, customer_id, credit_date) "
         "VALUES (1, 'CM-1', 1, '2024-05-01')");
  }
};

TEST_F(ServiceDeleteTest, AServiceOnAnyDocumentLineStays) {
  struct Case {
    const char* table;
    const char* insert;  // {} is the service id
  };
  const Case cases[] = {
      {"invoice_line_items",
       "INSERT INTO invoice_line_items (invoice_id, description, service_id) VALUES (1, 'Work', {})"},
      {"estimate_line_items",
       "INSERT INTO estimate_line_items (estimate_id, description, service_id) VALUES (1, 'Work', {})"},
      {"sales_order_line_items",
       "INSERT INTO sales_order_line_items (sales_order_id, description, service_id) "
       "VALUES (1, 'Work', {})"},
      {"sales_receipt_lines",
       "INSERT INTO sales_receipt_lines (receipt_id, service_id) VALUES (1, {})"},
      {"customer_credit_lines",
       "INSERT INTO customer_credit_lines (credit_id, service_id) VALUES (1, {})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Each case gets a service of its own. If one were shared, the line left by an earlier case
    // would already block the delete and hide a table that fails to protect it. No code is given,
    // so each receives its own number.
    const auto id = add(std::string("Used on ") + c.table);
    // The statement comes from the case table at run time, so fmt's compile-time check of format
    // strings has to be bypassed with fmt::runtime.
    exec(fmt::format(fmt::runtime(c.insert), id));
    auto r = delete_service_row(*db, id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "Validation error: The record this refers to does not exist, or other records still "
              "refer to this one.");
    // The refusal alone is not enough: the service must still be there afterwards.
    EXPECT_TRUE(load_service(*db, id));
  }
}

// The store treats an id without a row as done, and the delete command passes that on as a
// success.
TEST_F(ServiceDeleteTest, AnUnusedServiceGoesAndAnUnknownIdIsNoError) {
  const auto id = add("Unused");
  ASSERT_TRUE(delete_service_row(*db, id));
  EXPECT_FALSE(load_service(*db, id));
  EXPECT_TRUE(delete_service_row(*db, 4242));
}

// Stores a small catalogue in which the rows differ in what a search can match: the name, the code
// or the description. One service is inactive. Tests that need other rows add to these or clear
// them first.
class ServiceListTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    add("Consulting", "CONS");
    add("Web design", "WEB");
    add("Strategy review", "CONS-2");  // matched by its code only
    auto described = service("Hosting", "HOST");
    described.description = "Includes a CONSOLE login";
    ASSERT_TRUE(insert_service(*db, described));
    add("Old consulting package", "OLD", false);
    // Item 10 is stored before Item 2 on purpose. Insertion order and plain text order would both
    // list it first, so a list with Item 2 ahead shows that numbers inside names are sorted by
    // value.
    add("Item 10", std::nullopt);
    add("Item 2", std::nullopt);
    add("50% deposit", "DEP");
  }
  // A failed query gives an empty list, which could pass for a search without matches; the
  // expectation records the failure so that it cannot.
  std::vector<std::string> list(ServiceFilter f) {
    auto rows = query_services(*db, f);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().to_string());
    return rows ? names_of(*rows) : std::vector<std::string>{};
  }
};

TEST_F(ServiceListTest, FiltersBySearchAndStatus) {
  struct Case {
    const char* label;
    ServiceFilter filter;
    std::vector<std::string> expected;
  };
  // The search "con" finds Consulting and Old consulting package by name, Strategy review by its
  // code CONS-2 and Hosting by CONSOLE in its description. An unset status differs from false:
  // unset keeps every row, false keeps the inactive one.
  const std::vector<Case> cases = {
      {"no filter: every service, inactive ones included",
       {},
       {"50% deposit", "Consulting", "Hosting", "Item 2", "Item 10", "Old consulting package",
        "Strategy review", "Web design"}},
      {"search in name, code and description, any letter case",
       {.search = "con"},
       {"Consulting", "Hosting", "Old consulting package", "Strategy review"}},
      {"search with active only: the status is the second parameter",
       {.search = "con", .is_active = true},
       {"Consulting", "Hosting", "Strategy review"}},
      {"inactive only", {.is_active = false}, {"Old consulting package"}},
      {"active only", {.is_active = true},
       {"50% deposit", "Consulting", "Hosting", "Item 2", "Item 10", "Strategy review", "Web design"}},
      {"an empty search matches every row",
       {.search = ""},
       {"50% deposit", "Consulting", "Hosting", "Item 2", "Item 10", "Old consulting package",
        "Strategy review", "Web design"}},
      {"the search is not trimmed", {.search = " design"}, {"Web design"}},
      {"no match", {.search = "plumbing"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(list(c.filter), c.expected);
  }
}

TEST_F(ServiceListTest, RowsCarryTheListFieldsInOrder) {
  auto rows = query_services(*db, {.search = "Hosting"});
  ASSERT_TRUE(rows);
  // Asserted, not expected, because the next line reads the first row.
  ASSERT_EQ(rows->size(), 1u);
  const json j = (*rows)[0];
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The comparison covers the order of the keys as well as their names, so adding or moving a list
  // field has to be reflected here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "name", "description", "default_price", "is_active", "is_taxable"}));
  EXPECT_EQ(j["code"], "HOST");
  EXPECT_EQ(j["description"], "Includes a CONSOLE login");
  EXPECT_EQ(j["is_active"], true);
}

// The list is what the document lines pick from: a service saved with Taxable unticked must come
// back unticked there, or its line starts on the default rate.
TEST_F(ServiceListTest, RowsCarryTheStoredTaxableFlag) {
  // The flag is cleared on a record built by hand because the add helper offers no way to set it.
  auto plain = service("Labour (no tax)", "LAB");
  plain.is_taxable = false;
  ASSERT_TRUE(insert_service(*db, plain));
  struct Case {
    const char* search;
    bool taxable;
  };
  // Hosting was stored without touching the flag and must read as taxable, so a list that answered
  // one fixed value would fail one of the two cases.
  for (const Case& c : {Case{"Labour", false}, Case{"Hosting", true}}) {
    SCOPED_TRACE(c.search);
    auto rows = query_services(*db, {.search = c.search});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].is_taxable, c.taxable);
    // Checked on the row and again in its JSON, since a correct field could still be lost when the
    // row is converted.
    EXPECT_EQ(json((*rows)[0])["is_taxable"], c.taxable);
  }
}

TEST_F(ServiceListTest, PagesOnlyWhenAsked) {
  // Removes the rows stored by SetUp so that the counts below are exact.
  exec("DELETE FROM services");
  // Fifty-five rows are more than the 50 that a page holds when no size is given, so an unpaged
  // list and a default page can be told apart.
  for (int i = 1; i <= 55; ++i) add(fmt::format("Task {}", i));
  auto numbers = [&](ServiceFilter f) {
    std::vector<std::string> names = list(f);
    return names;
  };
  EXPECT_EQ(numbers({}).size(), 55u);
  // Page 2 of 10 skips (2 - 1) * 10 = 10 rows and runs from Task 11 to Task 20. That relies on the
  // numbers being sorted by value.
  auto page2 = numbers({.page = 2, .per_page = 10});
  ASSERT_EQ(page2.size(), 10u);
  EXPECT_EQ(page2.front(), "Task 11");
  EXPECT_EQ(page2.back(), "Task 20");
  // Giving a page without a size turns paging on with 50 rows, and page 0 is read as the first
  // page.
  auto page0 = numbers({.page = 0});
  ASSERT_EQ(page0.size(), 50u);
  EXPECT_EQ(page0.front(), "Task 1");
  auto tiny = numbers({.per_page = 0});  // raised to one row
  EXPECT_EQ(tiny, std::vector<std::string>{"Task 1"});
  // The rows to skip come to about 4.6e18, far beyond 32 bits though still within 64. Narrower
  // arithmetic could wrap and bring back rows where the page must be empty.
  EXPECT_TRUE(numbers({.page = 2147483647, .per_page = 2147483647}).empty());
}

}  // namespace
}  // namespace velquorn::test
