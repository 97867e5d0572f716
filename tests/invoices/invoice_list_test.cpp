// Reading one invoice and listing them: overdue marking by the local date, filters, sorting and
// pages.
#include "invoices/invoices_fixture.h"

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
  EXPECT_EQ(refused("get_invoices", {{"filter", json::object()}}), "Database error: marking refused");
  EXPECT_EQ(refused("get_invoice", {{"id", late}}), "Database error: marking refused");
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

TEST_F(InvoiceList, NamelessCustomerListsWithAnEmptyName) {
  const auto nameless = customer({{"company_name", "Temp"}});
  const auto id = add("INV-N", "2024-05-01", "2024-07-01", "draft", nameless);
  exec("UPDATE customers SET company_name = '  ', first_name = NULL, last_name = NULL WHERE company_name = 'Temp'");
  const auto rows = ok("get_invoices", {{"filter", {{"customer_id", nameless}}}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["customer_name"], "");
  EXPECT_TRUE(ok("get_invoice", {{"id", id}})["customer_name"].is_null());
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
