// Reading one invoice and listing them: overdue marking by the local date, filters, sorting and
// pages.
#include "invoices/invoices_fixture.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "common/clock.h"

namespace velquorn::test {
namespace {

class InvoiceList : public InvoicesTest {
 protected:
  std::int64_t add(std::string number, std::string date, std::string due, std::string status = "sent",
                   std::optional<std::int64_t> customer_id = std::nullopt) {
    auto inv = create(invoice({line("Work", 1, 10)}, {{"invoice_number", number},
                                                      {"invoice_date", date},
                                                      {"due_date", due},
                                                      {"status", status},
                                                      {"customer_id", customer_id.value_or(acme)}}));
    return inv["id"].get<std::int64_t>();
  }
  std::vector<std::string> numbers(json filter) {
    std::vector<std::string> out;
    for (const auto& row : ok("get_invoices", {{"filter", std::move(filter)}})) out.push_back(row["invoice_number"]);
    return out;
  }
};

TEST_F(InvoiceList, PastDueInvoicesTurnOverdueWhenReadOrListed) {
  const auto yesterday = add("INV-1", "2024-05-01", "2024-06-14");
  const auto today = add("INV-2", "2024-05-01", "2024-06-15");
  const auto draft = add("INV-3", "2024-05-01", "2024-06-01", "draft");
  EXPECT_EQ(ok("get_invoice", {{"id", yesterday}})["status"], "overdue");
  EXPECT_EQ(ok("get_invoice", {{"id", today}})["status"], "sent");
  EXPECT_EQ(ok("get_invoice", {{"id", draft}})["status"], "draft");

  const auto listed_later = add("INV-4", "2024-05-01", "2024-06-10");
  EXPECT_EQ(numbers({{"status", "overdue"}}), (std::vector<std::string>{"INV-4", "INV-1"}));
  EXPECT_EQ(numbers({{"overdue_only", true}, {"status", "paid"}}), std::vector<std::string>{});
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", listed_later), "overdue");
  EXPECT_EQ(refused("get_invoice", {{"id", 4242}}), "Not found: Invoice 4242 not found");
}

TEST_F(InvoiceList, AFailedOverdueMarkingOrReadIsReportedNotHidden) {
  const auto late = add("INV-1", "2024-05-01", "2024-06-01");
  exec("UPDATE invoices SET status = 'sent'");  // as before today's marking
  // A trigger stands in for a write the database refuses.
  exec("CREATE TEMP TRIGGER refuse_overdue BEFORE UPDATE OF status ON invoices "
       "WHEN NEW.status = 'overdue' BEGIN SELECT RAISE(ABORT, 'marking refused'); END");
  // The database's own words go to the error log; the caller reads the program's sentence.
  const std::string refusal =
      "Database error: The change does not fit the records already kept, so it was not saved.";
  EXPECT_EQ(refused("get_invoices", {{"filter", json::object()}}), refusal);
  EXPECT_EQ(refused("get_invoice", {{"id", late}}), refusal);
  exec("DROP TRIGGER temp.refuse_overdue");
  EXPECT_EQ(ok("get_invoice", {{"id", late}})["status"], "overdue");
  // An invoice that cannot be read is that failure, not "not found".
  const double total = real("SELECT total FROM invoices WHERE id = ?1", late);
  exec("UPDATE invoices SET total = 'lots' WHERE id = " + std::to_string(late));
  EXPECT_TRUE(refused("get_invoice", {{"id", late}}).starts_with("Database error")) << "an unreadable row";
  exec(fmt::format("UPDATE invoices SET total = {} WHERE id = {}", total, late));
}

TEST_F(InvoiceList, OverdueMeansPastTheLocalDateNotTheUtcOne) {
  // Late evening west of UTC: the UTC date is already the 15th, the local one still the 14th.
  setenv("TZ", "XST8", 1);  // eight hours west of UTC, no summer time
  tzset();
  clock::set_fixed(std::chrono::sys_days{std::chrono::year{2024} / 6 / 15} + std::chrono::hours{5});
  EXPECT_EQ(clock::today_text(), "2024-06-14");
  const auto id = add("INV-LATE", "2024-05-01", "2024-06-14");
  EXPECT_EQ(numbers({{"status", "overdue"}}), std::vector<std::string>{});
  EXPECT_EQ(ok("get_invoice", {{"id", id}})["status"], "sent");
  unsetenv("TZ");
  tzset();
}

TEST_F(InvoiceList, FiltersSortsAndPages) {
  const auto other = customer({{"company_name", "Zeta Widgets"}});
  add("INV-9", "2024-05-03", "2024-07-01");
  add("INV-10", "2024-05-01", "2024-07-01", "sent", other);
  add("ACME-2", "2024-05-02", "2024-07-01", "draft");

  EXPECT_EQ(numbers(json::object()), (std::vector<std::string>{"INV-9", "ACME-2", "INV-10"}));
  EXPECT_EQ(numbers({{"sort_by", "number"}, {"sort_dir", "asc"}}), (std::vector<std::string>{"ACME-2", "INV-9", "INV-10"}));
  EXPECT_EQ(numbers({{"sort_by", "number"}, {"sort_dir", "desc"}}), (std::vector<std::string>{"INV-10", "INV-9", "ACME-2"}));
  // Only "asc" in any case ascends; an unknown key falls back to the default order.
  EXPECT_EQ(numbers({{"sort_by", "number"}, {"sort_dir", "ascending"}}), (std::vector<std::string>{"INV-10", "INV-9", "ACME-2"}));
  EXPECT_EQ(numbers({{"sort_by", "amount"}, {"sort_dir", "ASC"}}), (std::vector<std::string>{"INV-9", "ACME-2", "INV-10"}));

  EXPECT_EQ(numbers({{"customer_id", other}}), std::vector<std::string>{"INV-10"});
  EXPECT_EQ(numbers({{"status", "draft"}}), std::vector<std::string>{"ACME-2"});
  EXPECT_EQ(numbers({{"date_from", "2024-05-02"}, {"date_to", "2024-05-02"}}), std::vector<std::string>{"ACME-2"});
  EXPECT_EQ(numbers({{"search", "acme"}}), (std::vector<std::string>{"INV-9", "ACME-2"}));  // number or company
  EXPECT_EQ(numbers({{"search", "zeta"}}), std::vector<std::string>{"INV-10"});

  EXPECT_EQ(numbers({{"per_page", 2}}), (std::vector<std::string>{"INV-9", "ACME-2"}));
  EXPECT_EQ(numbers({{"page", 2}, {"per_page", 2}}), std::vector<std::string>{"INV-10"});
  EXPECT_EQ(numbers({{"page", 0}, {"per_page", 0}}), std::vector<std::string>{"INV-9"});
}

// Numbers sort as a reader counts, whatever order they were written in: digit runs by value,
// a shorter run of leading zeros first, a number that is the start of another first, ASCII case
// folded, and numbers that differ only in case by the order they were made in (reversed with
// the list).
TEST_F(InvoiceList, NumbersSortInNaturalOrderFromTheirKeys) {
  const std::vector<std::string> ascending = {
      "2024-7", "2024-10", "A-5",  "INV",   "INV-1",  "INV-01", "INV-001", "INV-2",
      "INV-2a", "inv-3",   "INV-3", "INV-10", "INV-99", "INV-100", "INV-1000000000", "Z"};
  // Written in a scrambled order; "inv-3" before "INV-3", which its key cannot tell apart.
  for (const char* number : {"INV-10", "Z", "INV-2a", "inv-3", "INV-01", "A-5", "INV-1000000000",
                             "INV-3", "2024-10", "INV", "INV-100", "INV-1", "2024-7", "INV-001",
                             "INV-99", "INV-2"})
    add(number, "2024-05-01", "2024-07-01");
  EXPECT_EQ(numbers({{"sort_by", "number"}, {"sort_dir", "asc"}}), ascending);
  auto descending = ascending;
  std::reverse(descending.begin(), descending.end());
  EXPECT_EQ(numbers({{"sort_by", "number"}, {"sort_dir", "desc"}}), descending);
  // The order is read from the key index, not sorted.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices i JOIN perf_invoices_number_key k ON k.id = i.id "
                    "WHERE k.number = i.invoice_number AND k.sort_key = natural_sort_key(i.invoice_number)"),
            static_cast<std::int64_t>(ascending.size()));
}

// The key follows the number through every change: an edit that renumbers, a void (which
// renames the number), a deletion, and a number written by plain SQL.
TEST_F(InvoiceList, TheNumberKeyFollowsEveryChangeOfTheNumber) {
  const auto a = add("INV-5", "2024-05-01", "2024-07-01", "draft");
  const auto b = add("INV-20", "2024-05-01", "2024-07-01");
  const auto c = add("INV-100", "2024-05-01", "2024-07-01", "draft");
  const json by_number = {{"sort_by", "number"}, {"sort_dir", "asc"}};
  EXPECT_EQ(numbers(by_number), (std::vector<std::string>{"INV-5", "INV-20", "INV-100"}));

  auto edited = ok("get_invoice", {{"id", a}});
  edited["invoice_number"] = "INV-500";
  ok("update_invoice", {{"invoice", edited}});
  EXPECT_EQ(numbers(by_number), (std::vector<std::string>{"INV-20", "INV-100", "INV-500"}));

  ok("void_invoice", {{"id", b}});
  EXPECT_EQ(numbers(by_number), (std::vector<std::string>{"INV-20-VOID", "INV-100", "INV-500"}));

  ok("delete_invoice", {{"id", c}});
  EXPECT_EQ(numbers(by_number), (std::vector<std::string>{"INV-20-VOID", "INV-500"}));

  exec(fmt::format("UPDATE invoices SET invoice_number = 'INV-3' WHERE id = {}", a));
  EXPECT_EQ(numbers(by_number), (std::vector<std::string>{"INV-3", "INV-20-VOID"}));
  EXPECT_EQ(count("perf_invoices_number_key"), 2);
}

// A page read by its ids is the same slice of the list as the whole list read at once, for
// every order, filter and direction, down to the last page.
TEST_F(InvoiceList, EveryPageIsItsSliceOfTheWholeList) {
  const auto other = customer({{"company_name", "Zeta Widgets"}});
  // Numbers in pairs that differ only in case ("inv-5", "INV-5"), so that ties are broken too.
  for (int i = 0; i < 23; ++i)
    add(fmt::format("{}-{}", i % 2 ? "INV" : "inv", i / 2 * 5 % 12), fmt::format("2024-05-{:02}", 1 + i % 5),
        fmt::format("2024-07-{:02}", 1 + i % 9), i % 3 ? "sent" : "draft", i % 4 ? acme : other);
  std::vector<json> filters = {json::object(),
                               {{"status", "sent"}},
                               {{"customer_id", other}},
                               {{"search", "zeta"}},
                               {{"date_from", "2024-05-02"}, {"date_to", "2024-05-04"}}};
  for (const char* key : {"number", "date", "due", "customer", "status", "total", "balance"})
    for (const char* dir : {"asc", "desc"}) filters.push_back({{"sort_by", key}, {"sort_dir", dir}});
  filters.push_back({{"status", "draft"}, {"sort_by", "number"}, {"sort_dir", "desc"}});
  filters.push_back({{"customer_id", acme}, {"sort_by", "customer"}, {"sort_dir", "asc"}});
  for (const auto& filter : filters) {
    SCOPED_TRACE(filter.dump());
    const json whole = ok("get_invoices", {{"filter", filter}});
    json paged = json::array();
    for (int page = 1; page <= 7; ++page) {
      json f = filter;
      f["page"] = page;
      f["per_page"] = 4;
      for (auto& row : ok("get_invoices", {{"filter", f}})) paged.push_back(std::move(row));
    }
    EXPECT_EQ(paged.dump(), whole.dump());
  }
}

TEST_F(InvoiceList, NamelessCustomerListsWithAnEmptyName) {
  const auto nameless = customer({{"company_name", "Temp"}});
  const auto id = add("INV-N", "2024-05-01", "2024-07-01", "draft", nameless);
  exec("UPDATE customers SET company_name = '  ', first_name = NULL, last_name = NULL WHERE company_name = 'Temp'");
  const auto rows = ok("get_invoices", {{"filter", {{"customer_id", nameless}}}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["customer_name"], "");
  EXPECT_TRUE(ok("get_invoice", {{"id", id}})["customer_name"].is_null());
}

TEST_F(InvoiceList, EachRowNamesItsCurrencyAndRate) {
  const auto home = add("INV-H", "2024-05-01", "2024-07-01");
  // A draft, so that no entry was posted at the rate the update below replaces.
  const auto euro = add("INV-E", "2024-05-02", "2024-07-01", "draft");
  // Stored as a foreign invoice is: its figures in euros, at its own rate to the company's.
  exec(fmt::format("UPDATE invoices SET currency_code = 'EUR', exchange_rate = 1.0825 WHERE id = {}", euro));
  const auto rows = ok("get_invoices", {{"filter", json::object()}});
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    const bool foreign = row["id"] == euro;
    EXPECT_EQ(row["currency_code"], foreign ? "EUR" : "USD") << row["id"];
    EXPECT_DOUBLE_EQ(row["exchange_rate"].get<double>(), foreign ? 1.0825 : 1.0) << row["id"];
    if (!foreign) { EXPECT_EQ(row["id"], home); }
  }
}

TEST_F(InvoiceList, OneInvoiceComesWithItsLinesInOrder) {
  auto inv = create(invoice({line("Second", 1, 5, {{"line_order", 2}, {"attributes", {{{"label", "Size"}, {"value", "L"}}}}}),
                             line("First", 2, 3, {{"line_order", 1}})}));
  const auto read = ok("get_invoice", {{"id", inv["id"]}});
  ASSERT_EQ(read["line_items"].size(), 2u);
  EXPECT_EQ(read["line_items"][0]["description"], "First");
  EXPECT_EQ(read["line_items"][1]["attributes"][0]["value"], "L");
  EXPECT_EQ(read["customer_name"], "Acme Supply");
}

}  // namespace
}  // namespace velquorn::test
