// The customer list: balances on open invoices, search, the active filter, order, display names
// and paging.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "customers/customers_fixture.h"

namespace velquorn::test {
namespace {

// Fills the customer table, reads it back through get_customers and compares rows, balances and
// order. names sends a filter and reduces the reply to display names in row order, so one
// comparison covers both which customers match and how they are sorted. add_invoice writes
// invoices by SQL with the status and balance a test needs. The tables of filter cases just read,
// so the order of their cases does not matter.
class CustomerListTest : public CustomersTest {
 protected:
  void add_invoice(std::int64_t customer_id, std::string_view status, double balance) {
    auto c = db->lock();
    // total and balance_due share ?4, so paid and void invoices carry an open balance too. Their
    // status alone has to keep them out of the sum.
    auto st = c.prepare(
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
        "total, balance_due) VALUES (?1, ?2, '2024-05-01', '2024-05-31', ?3, ?4, ?4)");
    ASSERT_TRUE(st.has_value());
    auto r = st->bind_all(fmt::format("INV-{}", ++serial), customer_id, status, balance).run();
    // A failed ASSERT leaves this helper but not the calling test, which runs on without the
    // invoice.
    ASSERT_TRUE(r.has_value()) << r.error().message;
  }
  std::vector<std::string> names(json filter) {
    std::vector<std::string> out;
    for (const auto& row : ok("get_customers", {{"filter", std::move(filter)}}))
      out.push_back(row["display_name"].get<std::string>());
    return out;
  }
  using Names = std::vector<std::string>;
};

// A draft is owed by nobody yet: the list's balance leaves it out, as the customer's page and
// the aging do.
TEST_F(CustomerListTest, BalanceDueSumsInvoicesThatAreNeitherDraftPaidNorVoid) {
  const auto owing = customer({{"company_name", "Owing"}, {"customer_number", "C-1"},
                               {"email", "o@x.co"}, {"phone", "555"}});
  const auto clear = company("Clear");
  const auto settled = company("Settled");
  add_invoice(owing, "draft", 10.25);
  add_invoice(owing, "sent", 20);
  add_invoice(owing, "viewed", 3);
  add_invoice(owing, "partial", 5.5);
  add_invoice(owing, "overdue", 7);
  add_invoice(owing, "paid", 100);
  add_invoice(owing, "void", 30);
  add_invoice(settled, "paid", 40);
  add_invoice(settled, "void", 40);

  const json rows = ok("get_customers", {{"filter", json::object()}});
  // Clear has no invoice and must still be listed, with a balance of zero.
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, double> balances;
  for (const auto& r : rows) balances[r["display_name"]] = r["balance_due"].get<double>();
  // 20 + 3 + 5.5 + 7 = 35.5: the sent, viewed, partial and overdue invoices. The draft's 10.25,
  // the paid 100 and the void 30 stay out.
  EXPECT_DOUBLE_EQ(balances["Owing"], 35.5);
  EXPECT_DOUBLE_EQ(balances["Clear"], 0);
  EXPECT_DOUBLE_EQ(balances["Settled"], 0);

  // The row's keys, in order, and its values.
  const json& row = rows[1];
  // Sorted by name the rows are Clear, Owing, Settled, which puts Owing at index 1.
  EXPECT_EQ(row["display_name"], "Owing");
  std::vector<std::string> keys;
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"id", "customer_number", "display_name", "email", "phone", "balance_due",
                         "is_active"}));
  EXPECT_EQ(row["id"], owing);
  EXPECT_EQ(row["customer_number"], "C-1");
  EXPECT_EQ(row["email"], "o@x.co");
  EXPECT_EQ(row["phone"], "555");
  EXPECT_EQ(row["is_active"], true);
  (void)clear;
}

TEST_F(CustomerListTest, SearchAndActiveFilter) {
  company("Acme Widgets");
  customer({{"first_name", "Zoe"}, {"last_name", "Quinn"}, {"email", "zq@mail.test"}});
  customer({{"last_name", "Brown"}});
  company("100% Natural");
  customer({{"company_name", "Old Acme"}, {"is_active", false}});

  struct Case {
    const char* label;
    json filter;
    Names expected;
  };
  // The search text acts as a LIKE pattern: % and _ are wildcards, so a_m finds the Acm in Acme,
  // and % finds everybody, not just 100% Natural. The blank in front of acme counts as well, so
  // Acme Widgets, which starts with that word, drops out. Brown comes first in the full list
  // because a last name without a first name gives no sort key.
  const std::vector<Case> cases = {
      {"all, active and inactive", json::object(),
       {"Brown", "100% Natural", "Acme Widgets", "Old Acme", "Zoe Quinn"}},
      {"lower case finds any case", {{"search", "acme"}}, {"Acme Widgets", "Old Acme"}},
      {"upper case finds a first name", {{"search", "ZOE"}}, {"Zoe Quinn"}},
      {"e-mail", {{"search", "MAIL.test"}}, {"Zoe Quinn"}},
      {"last name", {{"search", "row"}}, {"Brown"}},
      {"a lone percent sign finds everyone", {{"search", "%"}},
       {"Brown", "100% Natural", "Acme Widgets", "Old Acme", "Zoe Quinn"}},
      {"an empty search finds everyone", {{"search", ""}},
       {"Brown", "100% Natural", "Acme Widgets", "Old Acme", "Zoe Quinn"}},
      {"the search is not trimmed", {{"search", " acme"}}, {"Old Acme"}},
      {"underscore is a wildcard", {{"search", "a_m"}}, {"Acme Widgets", "Old Acme"}},
      {"no match", {{"search", "zzz"}}, {}},
      {"active only", {{"is_active", true}},
       {"Brown", "100% Natural", "Acme Widgets", "Zoe Quinn"}},
      {"inactive only", {{"is_active", false}}, {"Old Acme"}},
      {"search and inactive", {{"search", "acme"}, {"is_active", false}}, {"Old Acme"}},
      {"search and active", {{"search", "acme"}, {"is_active", true}}, {"Acme Widgets"}},
      {"null values and unknown keys are ignored",
       {{"search", nullptr}, {"is_active", nullptr}, {"sort", "x"}},
       {"Brown", "100% Natural", "Acme Widgets", "Old Acme", "Zoe Quinn"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(names(k.filter), k.expected);
  }
}

TEST_F(CustomerListTest, OrderAndDisplayNames) {
  company("beta");
  company("Alpha");
  customer({{"first_name", "Dan"}, {"last_name", "carr"}});
  customer({{"first_name", "Eve"}, {"last_name", "Baker"}});
  customer({{"last_name", "Zed"}});  // no sort key: before every other customer
  // Writers other than this module can leave a customer without any name, or with an empty
  // company name beside a person's names.
  exec("INSERT INTO customers (company_name, first_name, last_name) VALUES ('', 'Amy', 'Abel')");
  const Names all = names(json::object());
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], "Zed");
  // People sort by last name: by first name Dan would come before Eve. The empty company name does
  // not hide the person behind it, so that row shows as Amy Abel.
  EXPECT_EQ(Names(all.begin() + 1, all.end()),
            (Names{"Amy Abel", "Alpha", "Eve Baker", "beta", "Dan carr"}));

  exec("INSERT INTO customers (company_name) VALUES (NULL)");
  const auto unnamed = names({{"search", nullptr}});
  // The nameless customer must still be listed, under the text Unknown; its place in the order is
  // not checked.
  EXPECT_EQ(std::count(unnamed.begin(), unnamed.end(), "Unknown"), 1);
  customer({{"first_name", "Solo"}});
  EXPECT_EQ(names({{"search", "solo"}}), Names{"Solo"});
}

TEST_F(CustomerListTest, PagingOnlyWhenAsked) {
  for (const char* n : {"A", "B", "C", "D", "E"}) company(n);
  struct Case {
    const char* label;
    json filter;
    Names expected;
  };
  // Either key switches paging on, and the other then falls back to page 1 or to 50 rows. A page
  // below 1 counts as 1, and per_page 0 as one row. The rows skipped are (page - 1) * per_page,
  // counted after filtering: page 2 by 3 skips A, B and C and leaves D and E.
  const std::vector<Case> cases = {
      {"no paging", json::object(), {"A", "B", "C", "D", "E"}},
      {"page 0 is the first page", {{"page", 0}, {"per_page", 2}}, {"A", "B"}},
      {"page -3 is the first page", {{"page", -3}, {"per_page", 2}}, {"A", "B"}},
      {"per_page 0 gives one row", {{"per_page", 0}}, {"A"}},
      {"per_page alone gives its first page", {{"per_page", 2}}, {"A", "B"}},
      {"second page", {{"page", 2}, {"per_page", 2}}, {"C", "D"}},
      {"last, short page", {{"page", 3}, {"per_page", 2}}, {"E"}},
      {"beyond the end", {{"page", 9}, {"per_page", 2}}, {}},
      {"page alone pages by 50", {{"page", 1}}, {"A", "B", "C", "D", "E"}},
      {"page 2 by 50 is empty", {{"page", 2}}, {}},
      {"paging after the filter", {{"is_active", true}, {"page", 2}, {"per_page", 3}}, {"D", "E"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(names(k.filter), k.expected);
  }
  EXPECT_EQ(refused("get_customers", {{"filter", {{"page", 1.5}}}}),
            "invalid args `filter` for command `get_customers`: invalid value for field `page`: "
            "expected a whole number, found the number 1.5");
}

TEST_F(CustomerListTest, PagesThroughEqualNamesWithoutRepeatingAnyone) {
  std::set<std::int64_t> ids;
  // The names are Same, same, Same, same, which leaves ties in the sort. Without a fixed tiebreak,
  // separate queries could order the ties differently, and one customer could fill two pages while
  // another is missed.
  for (int i = 0; i < 4; ++i) ids.insert(company(i % 2 ? "same" : "Same"));
  std::set<std::int64_t> seen;
  for (int page = 1; page <= 4; ++page) {
    const json rows = ok("get_customers", {{"filter", {{"page", page}, {"per_page", 1}}}});
    ASSERT_EQ(rows.size(), 1u);
    seen.insert(rows[0]["id"].get<std::int64_t>());
  }
  // Four one-row pages yield four different ids only if nobody repeats, so equal sets also prove
  // that nobody was left out.
  EXPECT_EQ(seen, ids);
}

}  // namespace
}  // namespace velquorn::test
