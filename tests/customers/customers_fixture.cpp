/*
 * Gives the customer tests their setup, their teardown and the helpers that put data behind a
 * customer. Customers and contacts go in through commands, journal entries through the ledger
 * service, and other rows through the fixed inserts in row_inserts, which add_row looks up by
 * table name. The helpers answer with the new id, or 0 when the command or lookup gave none. State
 * carries from helper to teardown through closed_snapshot: close_books fills it, and TearDown
 * hands it to the invariant check.
 */
#include "customers/customers_fixture.h"

#include <map>

#include <fmt/format.h>

#include "commands/sales/customer_commands.h"
#include "common/clock.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {

namespace {

// ?1 the customer, ?2 the date, ?3 a number unique in the test.
const std::map<std::string_view, std::string_view>& row_inserts() {
  // Each statement uses the same three numbered parameters, so add_row can bind them alike
  // whatever the column order. Tables without a date column still take ?2 as text: bank_rules in
  // match_text, customer_contacts in notes.
  static const std::map<std::string_view, std::string_view> inserts = {
      {"invoices",
       "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, "
       "balance_due) VALUES (?3, ?1, ?2, ?2, 'sent', 100, 100)"},
      {"estimates",
       "INSERT INTO estimates (estimate_number, customer_id, estimate_date) VALUES (?3, ?1, ?2)"},
      {"sales_orders",
       "INSERT INTO sales_orders (order_number, customer_id, order_date) VALUES (?3, ?1, ?2)"},
      {"recurring_invoices",
       "INSERT INTO recurring_invoices (customer_id, start_date, next_run_date, template_data) "
       "VALUES (?1, ?2, ?2, json_object('n', ?3))"},
      {"customer_credits",
       "INSERT INTO customer_credits (credit_number, customer_id, credit_date) VALUES (?3, ?1, ?2)"},
      {"received_payments",
       "INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount) "
       "VALUES (?3, ?1, ?2, 25)"},
      {"bank_rules",
       "INSERT INTO bank_rules (name, match_text, category_account_id, customer_id) "
       "VALUES (?3, ?2, (SELECT id FROM accounts WHERE account_number = '4000'), ?1)"},
      {"projects", "INSERT INTO projects (name, customer_id, start_date) VALUES (?3, ?1, ?2)"},
      {"time_entries",
       "INSERT INTO time_entries (entry_date, duration_minutes, customer_id, description) "
       "VALUES (?2, 60, ?1, ?3)"},
      {"mileage_entries",
       "INSERT INTO mileage_entries (entry_date, starting_location, ending_location, distance, "
       "rate_per_mile, total_amount, customer_id) VALUES (?2, ?3, 'B', 10, 0.5, 5, ?1)"},
      {"customer_contacts",
       "INSERT INTO customer_contacts (customer_id, name, notes) VALUES (?1, ?3, ?2)"},
      {"sales_receipts",
       "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
       "income_account_id) VALUES (?3, ?1, ?2, 40, "
       "(SELECT id FROM accounts WHERE account_number = '4000'))"},
  };
  return inserts;
}

}  // namespace

void CustomersTest::SetUp() {
  CommandDbTest::SetUp();
  // A failed assertion ends SetUp, but gtest still runs TearDown, which is why TearDown tests db
  // again.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_customer_commands(table);
  table.freeze();
}

void CustomersTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr));
  }
  // Outside the db check, so the pinned date is dropped even when SetUp stopped early and does not
  // reach later tests.
  clock::set_fixed(std::nullopt);
}

std::int64_t CustomersTest::customer(json fields) {
  auto stored = ok("create_customer", {{"customer", std::move(fields)}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

std::int64_t CustomersTest::add_row(std::string_view table_name, std::int64_t customer_id,
                                    std::string_view date) {
  // One counter serves all tables: the first row is T-1, the next T-2, whichever table it goes to.
  const std::string number = fmt::format("T-{}", ++serial);
  if (table_name == "journal_entries") {
    models::JournalEntry e;
    e.entry_number = number;
    e.entry_date = std::string(date);
    e.is_posted = true;
    // Ten on each side keeps the entry balanced: a debit to 1000 against a credit to 4000.
    models::JournalEntryLine debit, credit;
    debit.account_id = account_id(*db, "1000");
    debit.debit_amount = 10;
    debit.line_order = 1;
    credit.account_id = account_id(*db, "4000");
    credit.credit_amount = 10;
    credit.line_order = 2;
    e.lines = {debit, credit};
    auto id = ledger_service::post(*db, e);
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message);
    if (!id) return 0;
    auto c = db->lock();
    auto st = c.prepare("UPDATE journal_entries SET customer_id = ?1 WHERE id = ?2");
    EXPECT_TRUE(st && st->bind_all(customer_id, *id).run());
    return *id;
  }
  auto it = row_inserts().find(table_name);
  EXPECT_NE(it, row_inserts().end()) << "no insert for " << table_name;
  // EXPECT_NE records the failure and carries on, so this return keeps the end iterator from being
  // dereferenced below.
  if (it == row_inserts().end()) return 0;
  auto c = db->lock();
  auto st = c.prepare(it->second);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message);
  if (!st) return 0;
  st->bind_all(customer_id, date, number);
  auto r = st->run();
  EXPECT_TRUE(r.has_value()) << table_name << ": " << (r ? "" : r.error().message);
  // Read from the connection that ran the insert, while its lock is still held.
  return c.last_insert_rowid();
}

std::int64_t CustomersTest::add_contact(std::int64_t customer_id, std::string_view name,
                                        bool primary) {
  auto id = ok("create_customer_contact",
               {{"contact", {{"customer_id", customer_id}, {"name", name}, {"is_primary", primary}}}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

void CustomersTest::close_books(std::string_view date) {
  auto r = ledger_service::close_books_through(*db, date);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // Taken after the close succeeds; a second call replaces the earlier snapshot.
  closed_snapshot = snapshot_closed_period(*db);
}

}  // namespace velquorn::test
