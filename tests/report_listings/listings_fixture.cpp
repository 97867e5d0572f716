/*
 * Builds small sets of books for the report tests and checks them afterwards. Setup registers the
 * command handlers on one table. The helpers then enter invoices, bills, payments and bank lines
 * through those commands, while customers, vendors, tax rates and hand-written journal entries go
 * in by SQL or through the ledger service. Journal entries, invoices and bills draw their numbers
 * from one shared counter, so the order of calls in a test decides the numbers it sees. Teardown
 * runs the books' invariants over whatever the test left behind.
 */
#include "report_listings/listings_fixture.h"

#include <fmt/format.h>

#include <chrono>

#include "common/clock.h"
#include "common/dates.h"

#include "commands/banking/bank_commands.h"
#include "commands/purchases/bill_commands.h"
#include "commands/purchases/vendor_payment_commands.h"
#include "commands/reports/dashboard_commands.h"
#include "commands/reports/report_commands.h"
#include "commands/sales/credit_commands.h"
#include "commands/sales/invoice_commands.h"
#include "services/ledger/ledger_service.h"
#include "support/books_invariants.h"
#include "support/sql_query.h"

namespace velquorn::test {

// The base setup has to run first because it provides the database and the table that the
// registrations use. The table is frozen only once the last group of commands is in.
void ListingsTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  register_report_commands(table);
  register_dashboard_commands(table);
  register_invoice_commands(table);
  register_bill_commands(table);
  register_vendor_payment_commands(table);
  register_credit_commands(table);
  register_bank_commands(table);
  table.freeze();
}

// A test that damages the books on purpose must repair them before its body ends, or this check
// fails it. The check is skipped when setup got no database.
void ListingsTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
}

void ListingsTest::exec(std::string_view sql) { exec_sql(*db, sql); }

std::int64_t ListingsTest::account(std::string_view number) { return account_id(*db, number); }

// Posts straight through the ledger service, so a test can write entries that no command would
// produce. A refused entry is recorded as a test failure and gives id 0.
std::int64_t ListingsTest::post(const Entry& e) {
  models::JournalEntry je;
  je.entry_number = fmt::format("JE-{}", ++serial);
  je.entry_date = e.date;
  je.description = e.description;
  je.source_type = e.source_type;
  je.source_id = e.source_id;
  je.is_posted = true;
  std::int32_t order = 0;
  for (const auto& l : e.lines) {
    models::JournalEntryLine line;
    line.account_id = account(l.account);
    line.debit_amount = l.debit;
    line.credit_amount = l.credit;
    line.description = l.description;
    line.class_id = l.class_id;
    line.line_order = ++order;
    je.lines.push_back(line);
  }
  auto id = ledger_service::post(*db, je);
  EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message);
  if (!id) return 0;
  // The vendor and the reversed entry are not set on the model above, so they are written to the
  // stored row once its id is known.
  if (e.vendor || e.reverses) {
    auto c = db->lock();
    auto st = c.prepare(
        "UPDATE journal_entries SET vendor_id = ?1, reverses_entry_id = ?2 WHERE id = ?3");
    EXPECT_TRUE(st && st->bind_all(e.vendor, e.reverses, *id).run());
  }
  return *id;
}

// Posts the mirror image of a stored entry on another date, keeping the line order and pointing
// back at the original through the reverses field.
std::int64_t ListingsTest::reverse(std::int64_t entry_id, std::string_view date) {
  Entry e{.date = std::string(date), .lines = {}, .source_type = "reversal", .reverses = entry_id};
  {
    // The inner scope gives back the statement and the lock before post runs, because post takes
    // the lock again to store the reversed entry's id.
    auto c = db->lock();
    auto st = c.prepare(
        "SELECT a.account_number, l.debit_amount, l.credit_amount FROM journal_entry_lines l "
        "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = ?1 "
        "ORDER BY l.line_order");
    EXPECT_TRUE(st.has_value());
    if (!st) return 0;
    st->bind(1, entry_id);
    for (auto more = st->step(); more && *more; more = st->step()) {
      // Credit is read into the debit place and debit into the credit place: a line of 500 debit
      // and 0 credit comes back as 0 debit and 500 credit.
      e.lines.push_back({*st->get_text(0), *st->get_real(2), *st->get_real(1)});
    }
  }
  return post(e);
}

// Names go into the table exactly as given, so padded, blank and absent names can be tested.
std::int64_t ListingsTest::customer(std::optional<std::string> company,
                                    std::optional<std::string> first,
                                    std::optional<std::string> last) {
  return insert("INSERT INTO customers (company_name, first_name, last_name) VALUES (?1, ?2, ?3)",
                company, first, last);
}

std::int64_t ListingsTest::vendor(std::string_view name) {
  return insert("INSERT INTO vendors (company_name) VALUES (?1)", name);
}

// Accepts a bare integer or an object with an integer id. Anything else fails the test and yields
// 0, without stopping it.
std::int64_t ListingsTest::id_in(const json& answer) {
  if (answer.is_number_integer()) return answer.get<std::int64_t>();
  if (answer.is_object() && answer.contains("id") && answer["id"].is_number_integer())
    return answer["id"].get<std::int64_t>();
  ADD_FAILURE() << "no id in " << answer.dump();
  return 0;
}

json ListingsTest::sale_line(std::optional<std::int64_t> product, std::optional<std::int64_t> service,
                             double quantity, double price) {
  json line = {{"description", "line"}, {"quantity", quantity}, {"unit_price", price}};
  if (product) line["product_id"] = *product;
  if (service) line["service_id"] = *service;
  return line;
}

// With no lines given, one line of quantity 1 is made from the amount, and the caller states the
// tax in money beside its rate. When lines are given, the amount, tax rate and tax are ignored.
std::int64_t ListingsTest::sale(const Sale& s) {
  json lines = json::array();
  if (s.lines.empty()) {
    json line = sale_line(std::nullopt, std::nullopt, 1, s.amount);
    if (s.tax_rate) {
      line["tax_rate_id"] = *s.tax_rate;
      line["tax_amount"] = s.tax;
    }
    lines.push_back(line);
  } else {
    for (const auto& l : s.lines) lines.push_back(l);
  }
  // Numbers the lines from 0 by position, replacing any order a caller had set.
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i]["line_order"] = static_cast<int>(i);
  // An empty due date falls back to the invoice date.
  json invoice = {{"invoice_number", fmt::format("INV-{}", ++serial)},
                  {"customer_id", s.customer},
                  {"invoice_date", s.date},
                  {"due_date", s.due.empty() ? s.date : s.due},
                  {"status", s.status},
                  {"line_items", lines}};
  if (s.discount_percent != 0) invoice["discount_percent"] = s.discount_percent;
  if (s.freight != 0) invoice["freight_amount"] = s.freight;
  if (s.project) invoice["project_id"] = *s.project;
  return id_in(ok("create_invoice", {{"invoice", invoice}}));
}

void ListingsTest::receive(std::int64_t invoice_id, std::string_view date, double amount) {
  ok("record_payment",
     {{"payment", {{"invoice_id", invoice_id}, {"payment_date", date}, {"amount", amount}}}});
}

// The rate is tied to the highest jurisdiction id, which is the row inserted just before it.
// Freight is not taxable there: 100 of goods at 8 percent with 10 of freight carries a tax of 8.
std::int64_t ListingsTest::tax_rate(double percent) {
  exec(fmt::format("INSERT INTO tax_jurisdictions (name, tax_rate, freight_taxable) VALUES ('Area {0}', {0}, 0)",
                   percent));
  return insert("INSERT INTO tax_rates (name, rate, is_active, jurisdiction_id) VALUES ('Rate', ?1, 1, "
                "(SELECT MAX(id) FROM tax_jurisdictions))",
                percent);
}

std::int64_t ListingsTest::enter_bill(std::int64_t vendor_id, std::string_view date,
                                      std::string_view due, double amount, std::string_view expense,
                                      std::optional<std::int64_t> project) {
  return enter_bill_lines(vendor_id, date, due, {{std::string(expense), amount}}, std::nullopt, project);
}

// The bill's subtotal, total and balance due are the sum of its lines, with no tax and nothing
// paid. Lines of 30 and 40 give 70 in each.
std::int64_t ListingsTest::enter_bill_lines(std::int64_t vendor_id, std::string_view date,
                                            std::string_view due, const std::vector<BillLine>& lines,
                                            std::optional<std::string> notes,
                                            std::optional<std::int64_t> project) {
  json items = json::array();
  double total = 0;
  for (const auto& l : lines) {
    // The size is read before the line is added, so the order starts at 0.
    items.push_back({{"account_id", account(l.account)}, {"description", "Line"}, {"quantity", 1},
                     {"unit_price", l.amount}, {"line_total", l.amount},
                     {"line_order", static_cast<int>(items.size())}});
    total += l.amount;
  }
  json bill = {{"bill_number", fmt::format("B-{}", ++serial)},
               {"vendor_id", vendor_id},
               {"bill_date", date},
               {"due_date", due},
               {"status", "unpaid"},
               {"subtotal", total},
               {"tax_amount", 0},
               {"total", total},
               {"amount_paid", 0},
               {"balance_due", total},
               {"line_items", items}};
  if (notes) bill["notes"] = *notes;
  if (project) bill["project_id"] = *project;
  return id_in(ok("create_bill", {{"bill", bill}}));
}

void ListingsTest::pay_bill(std::int64_t bill_id, std::string_view date, double amount) {
  ok("record_bill_payment",
     {{"payment", {{"bill_id", bill_id}, {"payment_date", date}, {"amount", amount}}}});
}

// Pays through the batch command with a single bill in it, which lets the test choose the bank
// account.
void ListingsTest::pay_bills(std::int64_t bill_id, std::string_view date, double amount,
                             std::int64_t bank_account_id) {
  ok("pay_bills", {{"request",
                    {{"payment_date", date},
                     {"bank_account_id", bank_account_id},
                     {"bills", json::array({{{"bill_id", bill_id}, {"amount", amount}}})}}}});
}

std::int64_t ListingsTest::bank_feed_line(std::int64_t bank_account_id, std::string_view date,
                                          double amount, std::string_view category,
                                          std::optional<std::int64_t> vendor_id) {
  ok("import_bank_transactions",
     {{"bankAccountId", bank_account_id},
      {"transactions", json::array({{{"date", date}, {"description", "Feed line"}, {"amount", amount}}})}});
  // The imported line is found as the newest bank transaction, so nothing else may be imported
  // between the two commands.
  json request = {{"bank_transaction_id", integer("SELECT MAX(id) FROM bank_transactions")},
                  {"category_account_id", account(category)}};
  if (vendor_id) request["vendor_id"] = *vendor_id;
  return id_in(ok("categorize_bank_transaction", {{"request", request}}));
}

namespace {

// The clock at noon on a day, for as long as the guard lives.
class ClockOn {
 public:
  // Noon UTC keeps the same calendar date in zones from twelve hours behind UTC to just under
  // twelve ahead. An unreadable date fails the test and leaves the clock alone.
  explicit ClockOn(std::string_view date) {
    const auto day = dates::parse(date);
    EXPECT_TRUE(day) << date;
    if (day) clock::set_fixed(std::chrono::sys_days{*day} + std::chrono::hours{12});
  }
  // Releases the clock instead of restoring an earlier setting, so a test that had pinned it must
  // pin it again after a void.
  ~ClockOn() { clock::set_fixed(std::nullopt); }
  // A copy would release the clock when it died, while the first guard was still in use.
  ClockOn(const ClockOn&) = delete;
  ClockOn& operator=(const ClockOn&) = delete;
};

}  // namespace

// The command takes only an id, so the void's date comes from the clock, and the guard has to live
// until the call returns.
void ListingsTest::void_invoice(std::int64_t invoice_id, std::string_view date) {
  const ClockOn on(date);
  ok("void_invoice", {{"id", invoice_id}});
}

void ListingsTest::void_bill(std::int64_t bill_id, std::string_view date) {
  const ClockOn on(date);
  ok("void_bill", {{"id", bill_id}});
}

}  // namespace velquorn::test
