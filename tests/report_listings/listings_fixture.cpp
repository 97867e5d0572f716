#include "report_listings/listings_fixture.h"

#include <fmt/format.h>

#include "commands/reports/report_commands.h"
#include "services/ledger/ledger_service.h"
#include "support/books_invariants.h"
#include "support/sql_query.h"

namespace velquorn::test {

void ListingsTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  register_report_commands(table);
  table.freeze();
}

void ListingsTest::TearDown() {
  // The fixture stores invoices and bank-feed entries as rows, not through their services.
  if (db)
    EXPECT_TRUE(books_invariants(*db, nullptr, {.invoice_documents = false, .bank_feed_entries = false, .bill_documents = false, .pay_run_documents = false}));
}

void ListingsTest::exec(std::string_view sql) { exec_sql(*db, sql); }

std::int64_t ListingsTest::account(std::string_view number) { return account_id(*db, number); }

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
  if (e.vendor || e.reverses) {
    auto c = db->lock();
    auto st = c.prepare(
        "UPDATE journal_entries SET vendor_id = ?1, reverses_entry_id = ?2 WHERE id = ?3");
    EXPECT_TRUE(st && st->bind_all(e.vendor, e.reverses, *id).run());
  }
  return *id;
}

std::int64_t ListingsTest::reverse(std::int64_t entry_id, std::string_view date) {
  Entry e{.date = std::string(date), .source_type = "reversal", .reverses = entry_id};
  {
    auto c = db->lock();
    auto st = c.prepare(
        "SELECT a.account_number, l.debit_amount, l.credit_amount FROM journal_entry_lines l "
        "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = ?1 "
        "ORDER BY l.line_order");
    EXPECT_TRUE(st.has_value());
    if (!st) return 0;
    st->bind(1, entry_id);
    for (auto more = st->step(); more && *more; more = st->step()) {
      e.lines.push_back({*st->get_text(0), *st->get_real(2), *st->get_real(1)});
    }
  }
  return post(e);
}

std::int64_t ListingsTest::customer(std::optional<std::string> company,
                                    std::optional<std::string> first,
                                    std::optional<std::string> last) {
  return insert("INSERT INTO customers (company_name, first_name, last_name) VALUES (?1, ?2, ?3)",
                company, first, last);
}

std::int64_t ListingsTest::vendor(std::string_view name) {
  return insert("INSERT INTO vendors (company_name) VALUES (?1)", name);
}

std::int64_t ListingsTest::invoice(const Invoice& i) {
  return insert(
      "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
      "subtotal, discount_amount, freight_amount, late_fee_amount, total, amount_paid, "
      "balance_due, project_id) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?9 - ?10, ?11)",
      fmt::format("INV-{}", ++serial), i.customer, i.date, i.status, i.subtotal, i.discount,
      i.freight, i.late_fee, i.total, i.amount_paid, i.project);
}

std::int64_t ListingsTest::payment(std::int64_t invoice_id, std::string_view date, double amount) {
  return insert("INSERT INTO payments (invoice_id, payment_date, amount) VALUES (?1, ?2, ?3)",
                invoice_id, date, amount);
}

}  // namespace velquorn::test
