#include "customers/customers_fixture.h"

#include <chrono>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "commands/customer_commands.h"
#include "common/clock.h"
#include "models/journal_entry.h"
#include "services/ledger_service.h"

namespace velquorn::test {

namespace {

// ?1 the customer, ?2 the date, ?3 a number unique in the test.
const std::map<std::string_view, std::string_view>& row_inserts() {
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

std::int64_t account_id(db::Database& db, std::string_view number) {
  auto c = db.lock();
  auto st = c.prepare("SELECT id FROM accounts WHERE account_number = ?1");
  EXPECT_TRUE(st.has_value());
  if (!st) return 0;
  st->bind_all(number);
  auto row = st->step();
  EXPECT_TRUE(row && *row) << number;
  if (!row || !*row) return 0;
  return st->get_int64(0).value_or(0);
}

}  // namespace

void CustomersTest::SetUp() {
  CompanyDbTest::SetUp();
  ASSERT_TRUE(db);
  using namespace std::chrono;
  // Noon, so that the local date is the 15th in every time zone within twelve hours of UTC.
  clock::set_fixed(sys_days{year{2024} / June / 15} + hours{12});
  states.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
  register_customer_commands(table);
  table.freeze();
}

void CustomersTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr));
  }
  clock::set_fixed(std::nullopt);
}

Reply CustomersTest::call(std::string_view name, json args) {
  const auto* entry = table.find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (!entry) return {false, nullptr, "no such command"};
  app::CommandCall c;
  c.name = std::string(name);
  c.payload = std::move(args);
  auto reply = entry->run(c, states);
  if (!reply.ok) return {false, nullptr, reply.body};
  return {true, json::parse(reply.body), ""};
}

json CustomersTest::ok(std::string_view name, json args) {
  auto r = call(name, std::move(args));
  EXPECT_TRUE(r.ok) << name << ": " << r.text;
  return r.value;
}

std::string CustomersTest::refused(std::string_view name, json args) {
  auto r = call(name, std::move(args));
  EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
  return r.text;
}

std::int64_t CustomersTest::customer(json fields) {
  auto stored = ok("create_customer", {{"customer", std::move(fields)}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

std::int64_t CustomersTest::add_row(std::string_view table_name, std::int64_t customer_id,
                                    std::string_view date) {
  const std::string number = fmt::format("T-{}", ++serial);
  if (table_name == "journal_entries") {
    models::JournalEntry e;
    e.entry_number = number;
    e.entry_date = std::string(date);
    e.is_posted = true;
    models::JournalEntryLine debit, credit;
    debit.account_id = account_id(*db, "1000");
    debit.debit_amount = 10;
    debit.line_order = 1;
    credit.account_id = account_id(*db, "4000");
    credit.credit_amount = 10;
    credit.line_order = 2;
    e.lines = {debit, credit};
    auto id = ledger_service::post_journal_entry(*db, e);
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message);
    if (!id) return 0;
    auto c = db->lock();
    auto st = c.prepare("UPDATE journal_entries SET customer_id = ?1 WHERE id = ?2");
    EXPECT_TRUE(st && st->bind_all(customer_id, *id).run());
    return *id;
  }
  auto it = row_inserts().find(table_name);
  EXPECT_NE(it, row_inserts().end()) << "no insert for " << table_name;
  if (it == row_inserts().end()) return 0;
  auto c = db->lock();
  auto st = c.prepare(it->second);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message);
  if (!st) return 0;
  st->bind_all(customer_id, date, number);
  auto r = st->run();
  EXPECT_TRUE(r.has_value()) << table_name << ": " << (r ? "" : r.error().message);
  return c.last_insert_rowid();
}

std::int64_t CustomersTest::add_contact(std::int64_t customer_id, std::string_view name,
                                        bool primary) {
  auto id = ok("create_customer_contact",
               {{"contact", {{"customer_id", customer_id}, {"name", name}, {"is_primary", primary}}}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

void CustomersTest::exec(std::string_view sql) {
  auto c = db->lock();
  auto r = c.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message;
}

std::int64_t CustomersTest::integer(std::string_view sql, std::optional<std::int64_t> p1,
                                    std::optional<std::int64_t> p2) {
  auto c = db->lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql;
  if (!st) return -1;
  if (p1) st->bind(1, *p1);
  if (p2) st->bind(2, *p2);
  auto row = st->step();
  EXPECT_TRUE(row && *row) << sql;
  if (!row || !*row) return -1;
  return st->get_int64(0).value_or(-1);
}

std::optional<std::string> CustomersTest::text(std::string_view sql,
                                               std::optional<std::int64_t> p1) {
  auto c = db->lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql;
  if (!st) return std::nullopt;
  if (p1) st->bind(1, *p1);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto v = st->get_opt_text(0);
  return v ? *v : std::nullopt;
}

void CustomersTest::close_books(std::string_view date) {
  auto r = ledger_service::close_books_through(*db, date);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  closed_snapshot = snapshot_closed_period(*db);
}

}  // namespace velquorn::test
