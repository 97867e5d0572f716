// The tables kept beside the books, each as its descriptor states it and all run by one engine:
// built from nothing each equals its books, every kind of write (ours or another program's,
// inside a transaction or not) keeps it equal or sends it back to be filled, and an opening mends
// a trigger missing, altered or added behind the program's back. A log of writes is held to what
// applies to it: it notes what it watches, by whoever writes, and is mended at the opening.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/month_balances.h"
#include "db/party_totals.h"
#include "db/register_payees.h"
#include "db/stored_triggers.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "support/bare_write.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// Entries on three dates under three sources, each of two lines, with cents that round; an
// invoice paid in full and one paid in part; two sales orders; a bank account keeping its
// register on the first account the lines are on, and a vendor one entry names.
constexpr std::string_view kSeed =
    "INSERT INTO customers (company_name) VALUES ('Kept Co');"
    "INSERT INTO vendors (company_name) VALUES ('Kept Supply');"
    "INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Kept Bank', MIN(id) FROM accounts;"
    "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total) VALUES "
    "('KI-1', (SELECT MAX(id) FROM customers), '2024-01-10', '2024-02-09', 'sent', 250.1), "
    "('KI-2', (SELECT MAX(id) FROM customers), '2024-02-01', '2024-03-02', 'sent', 99.99);"
    "INSERT INTO payments (invoice_id, payment_date, amount) VALUES "
    "((SELECT id FROM invoices WHERE invoice_number = 'KI-1'), '2024-01-20', 250.1), "
    "((SELECT id FROM invoices WHERE invoice_number = 'KI-2'), '2024-02-15', 40);"
    "INSERT INTO sales_orders (order_number, customer_id, order_date) VALUES "
    "('SO-2', (SELECT MAX(id) FROM customers), '2024-02-03'), ('SO-10', (SELECT MAX(id) FROM customers), '2024-02-04');"
    "INSERT INTO journal_entries (entry_number, entry_date, source_type, is_posted) VALUES "
    "('K-1', '2024-01-15', NULL, 1), ('K-2', '2024-02-10', 'invoice', 1), ('K-3', '2024-02-28', 'bill', 1);"
    "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
    "SELECT je.id, a.id, CASE WHEN a.n = 0 THEN 100.005 * je.id ELSE 0 END, "
    "CASE WHEN a.n = 1 THEN 100.005 * je.id ELSE 0 END FROM journal_entries je "
    "JOIN (SELECT id, ROW_NUMBER() OVER (ORDER BY id) - 1 AS n FROM accounts ORDER BY id LIMIT 2) a "
    "WHERE je.entry_number LIKE 'K-%';"
    "UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors) WHERE entry_number = 'K-3'";

// Lines written by hand, with the month totals made again from them, as posting keeps them.
std::unique_ptr<db::Database> seeded(const TempDir& dir) {
  auto db = fresh_company(dir.path());
  if (!db) return db;
  sql(*db, kSeed);
  auto c = db->lock();
  EXPECT_TRUE(db::rebuild_month_balances(c));
  return db;
}

std::string state_name(db::KeptState s) {
  switch (s) {
    case db::KeptState::missing: return "missing";
    case db::KeptState::waiting: return "waiting";
    case db::KeptState::whole: return "whole";
  }
  return "?";
}

// Every registered table reads right now: filled where it waits, and then its check finds
// nothing wrong. A table that cannot be filled yet (what it reads does not stand) is no fault:
// its readers read the books. `past_posting`: the lines were written by plain SQL on the
// company's connection, which no command does; a table the posting keeps is not looked at then.
void expect_every_table_right(db::Database& db, std::string_view after, bool past_posting = false) {
  auto c = db.lock();
  for (const auto& t : db::program_kept_tables().all()) {
    if (past_posting && t.kept_by_posting) continue;
    if (!db::kept_table_ready(c, t)) {
      auto state = db::kept_state(c, t);
      ASSERT_TRUE(state) << t.name;
      EXPECT_NE(*state, db::KeptState::whole) << t.name << " after " << after << ": whole, yet not ready";
      continue;
    }
    auto faults = db::kept_table_faults(c, t);
    ASSERT_TRUE(faults) << t.name << ": " << faults.error().message;
    EXPECT_EQ(*faults, 0) << t.name << " after " << after;
  }
}

TEST(KeptTables, EveryRegisteredTableBuiltFromNothingEqualsItsBooks) {
  ASSERT_FALSE(db::program_kept_tables().all().empty());
  TempDir dir;
  auto db = seeded(dir);
  ASSERT_TRUE(db);
  for (const auto& t : db::program_kept_tables().all()) {
    SCOPED_TRACE(t.name);
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_kept_table(c, t));
    auto state = db::kept_state(c, t);
    ASSERT_TRUE(state);
    EXPECT_EQ(state_name(*state), "whole");
    if (t.log) {
      // A log has no sum of the books to equal: made afresh, the file's starts from nothing (the
      // connection's keeps its numbers, which its readers count on); what it notes is below.
      auto held = db::kept_rows_held(c, t);
      ASSERT_TRUE(held);
      if (!t.kept_by_connection()) {
        EXPECT_EQ(*held, 0);
      }
      continue;
    }
    // The seed gives it rows, so the check below compares something.
    auto held = db::kept_rows_held(c, t);
    ASSERT_TRUE(held);
    EXPECT_GT(*held, 0);
    auto faults = db::kept_table_faults(c, t);
    ASSERT_TRUE(faults) << faults.error().message;
    EXPECT_EQ(*faults, 0);
    // And the check sees rows gone wrong: every held row taken away is a fault each.
    ASSERT_TRUE(c.exec(fmt::format("DELETE FROM main.{}", t.name)));
    auto left = db::kept_rows_held(c, t);
    ASSERT_TRUE(left);
    EXPECT_LT(*left, *held);
    faults = db::kept_table_faults(c, t);
    ASSERT_TRUE(faults);
    EXPECT_EQ(*faults, *held - *left);
    ASSERT_TRUE(db::rebuild_kept_table(c, t));
    faults = db::kept_table_faults(c, t);
    ASSERT_TRUE(faults);
    EXPECT_EQ(*faults, 0);
  }
}

// The cents the file's own triggers count in plain SQL, for any program's writes, are the cents
// this program counts: amounts on both sides of each rounding edge, the books' bound and past it,
// a value no count of cents holds, and a sweep of ordinary cents and half cents.
TEST(KeptTables, PlainCentsCountAsTheProgramCounts) {
  TempDir dir;
  auto db = fresh_company(dir.path());
  ASSERT_TRUE(db);
  std::vector<double> amounts = {0.0, -0.0, 0.005, -0.005, 0.015, 0.025, 0.285, 1.005, 2.675, -2.675,
                                 0.49999999999999994, 0.0049999999999999999, 0.0050000000000000001,
                                 999999999999.99, 999999999999.994, 999999999999.995, -999999999999.995,
                                 1e12, 1e13, 4.5e12 + 0.005, 1e15, 9.2e16, -9.2e16, 9.3e16, 1e17, 1e300, -1e300,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::denorm_min(), 9007199254740993.0};
  for (int cents = -2'000; cents <= 2'000; ++cents) {
    amounts.push_back(cents / 100.0);
    amounts.push_back((cents + 0.5) / 100.0);
    amounts.push_back(cents * 1'000'003 / 100.0);
  }
  auto c = db->lock();
  sqlite3_stmt* st = nullptr;
  const std::string query = fmt::format("SELECT {}, vq_cents(?1)", db::plain_cents("?1"));
  ASSERT_EQ(sqlite3_prepare_v2(c.raw(), query.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(c.raw());
  for (const double amount : amounts) {
    SCOPED_TRACE(fmt::format("{:.17g}", amount));
    sqlite3_reset(st);
    ASSERT_EQ(sqlite3_bind_double(st, 1, amount), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    ASSERT_EQ(sqlite3_column_type(st, 0), sqlite3_column_type(st, 1));
    if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
      EXPECT_EQ(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
    }
  }
  sqlite3_finalize(st);
}

struct Write {
  std::string_view what;
  std::string_view sql;
  // Made only by another program: the company's connection never replaces a line in place.
  bool by_others_only = false;
  // Whether it writes the lines or their entries, which the program writes only by posting.
  bool on_lines() const { return sql.find("journal_entr") != std::string_view::npos; }
};

const Write kWrites[] = {
    {"a line added",
     "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
     "SELECT MIN(id), (SELECT MIN(id) FROM accounts), 12.345, 0 FROM journal_entries"},
    {"a line's amount changed",
     "UPDATE journal_entry_lines SET debit_amount = debit_amount + 1.01 "
     "WHERE id = (SELECT MIN(id) FROM journal_entry_lines WHERE debit_amount > 0)"},
    {"a line moved to another entry",
     "UPDATE journal_entry_lines SET journal_entry_id = (SELECT MAX(id) FROM journal_entries) "
     "WHERE id = (SELECT MIN(id) FROM journal_entry_lines)"},
    {"a line removed", "DELETE FROM journal_entry_lines WHERE id = (SELECT MAX(id) FROM journal_entry_lines)"},
    // REPLACE removes the row it replaces without the removal's triggers (SQLite fires them only
    // with recursive triggers, which the schema's row-version triggers rule out); the count of
    // writes then tells another program's from the lines.
    {"a line replaced in place",
     "INSERT OR REPLACE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
     "SELECT id, journal_entry_id, account_id, debit_amount + 5, credit_amount FROM journal_entry_lines "
     "WHERE id = (SELECT MIN(id) FROM journal_entry_lines)",
     true},
    {"an entry's source changed",
     "UPDATE journal_entries SET source_type = 'deposit' WHERE id = (SELECT MIN(id) FROM journal_entries)"},
    {"an entry dated to another day",
     "UPDATE journal_entries SET entry_date = '2024-02-10' WHERE id = (SELECT MIN(id) FROM journal_entries)"},
    {"an entry added", "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-4', '2024-02-10', 1)"},
    {"an entry added on a day no entry had",
     "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-5', '2024-03-05', 1)"},
    {"an entry dated to a day no entry had",
     "UPDATE journal_entries SET entry_date = '2024-03-06' WHERE id = (SELECT MIN(id) FROM journal_entries)"},
    {"an entry removed with its lines",
     "DELETE FROM journal_entry_lines WHERE journal_entry_id = (SELECT MAX(id) FROM journal_entries);"
     "DELETE FROM journal_entries WHERE id = (SELECT MAX(id) FROM journal_entries)"},
    {"an entry removed before its lines",
     "DELETE FROM journal_entries WHERE id = (SELECT MAX(id) FROM journal_entries)"},
    {"a payment's amount changed", "UPDATE payments SET amount = amount - 10 WHERE id = (SELECT MIN(id) FROM payments)"},
    {"a payment added",
     "INSERT INTO payments (invoice_id, payment_date, amount) SELECT MAX(id), '2024-03-01', 59.99 FROM invoices"},
    {"a payment removed", "DELETE FROM payments WHERE id = (SELECT MIN(id) FROM payments)"},
    {"a payment replaced in place",
     "INSERT OR REPLACE INTO payments (id, invoice_id, payment_date, amount) SELECT id, invoice_id, '2024-04-01', "
     "amount FROM payments WHERE id = (SELECT MAX(id) FROM payments)"},
    {"an invoice's total changed", "UPDATE invoices SET total = total + 1 WHERE id = (SELECT MIN(id) FROM invoices)"},
    {"an invoice renumbered",
     "UPDATE invoices SET invoice_number = 'KI-10' WHERE id = (SELECT MIN(id) FROM invoices)"},
    {"a sales order removed", "DELETE FROM sales_orders WHERE id = (SELECT MIN(id) FROM sales_orders)"},
    {"a vendor renamed", "UPDATE vendors SET company_name = 'Kept Supply Ltd' WHERE id = (SELECT MAX(id) FROM vendors)"},
    {"a bank account moved to another ledger account",
     "UPDATE bank_accounts SET ledger_account_id = (SELECT id FROM accounts ORDER BY id LIMIT 1 OFFSET 1)"},
};

// A write of the table above by what it does, so that tests reusing one do not hang on its place.
std::string_view write_sql(std::string_view what) {
  for (const auto& w : kWrites)
    if (w.what == what) return w.sql;
  ADD_FAILURE() << "no write: " << what;
  return {};
}

// A write's case as a failure names it: what, by whom, and whether inside a transaction.
std::string write_label(std::string_view what, bool bare, bool in_transaction) {
  return fmt::format("{} by {} {}", what, bare ? "a bare connection" : "the company's connection",
                     in_transaction ? "inside a transaction" : "alone");
}

TEST(KeptTables, EveryKindOfWriteKeepsEachTableEqualOrSendsItBackToBeFilled) {
  for (const auto& w : kWrites)
    for (const bool bare : {false, true})
      for (const bool in_transaction : {false, true}) {
        if (w.by_others_only && !bare) continue;
        const std::string label = write_label(w.what, bare, in_transaction);
        SCOPED_TRACE(label);
        TempDir dir;
        auto db = seeded(dir);
        ASSERT_TRUE(db);
        expect_every_table_right(*db, "the seed");
        const std::string text =
            in_transaction ? fmt::format("BEGIN; {}; COMMIT", w.sql) : std::string(w.sql);
        if (bare) {
          write_behind_the_back(db->file(), text);
        } else {
          // The company's own connection keeps its rules: an entry goes with its lines.
          auto c = db->lock();
          ASSERT_TRUE(c.exec(text));
        }
        // What every command does before it reads.
        db::notice_outside_writes(*db);
        expect_every_table_right(*db, label, !bare && w.on_lines());
      }
}

// What the seed lacks of the tables the kept tables watch: a product and a service, an invoice's
// line, a bill of one line paid in part by a vendor payment, a credit applied on each side, a
// pay run, a line of the register's details, and a reconciliation holding a line.
constexpr std::string_view kEveryWatchedTable =
    "INSERT INTO products (name) VALUES ('Kept Widget');"
    "INSERT INTO services (name) VALUES ('Kept Hours');"
    "INSERT INTO invoice_line_items (invoice_id, description) SELECT MIN(id), 'Kept line' FROM invoices;"
    "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, total) VALUES "
    "('KB-1', (SELECT MAX(id) FROM vendors), '2024-02-28', '2024-03-29', 80.5);"
    "INSERT INTO bill_line_items (bill_id, account_id, description) SELECT MAX(id), (SELECT MIN(id) FROM accounts), "
    "'Kept bill line' FROM bills;"
    "INSERT INTO customer_credits (credit_number, customer_id, credit_date) SELECT 'KC-1', MAX(id), '2024-02-05' "
    "FROM customers;"
    "INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) SELECT MAX(id), "
    "(SELECT id FROM invoices WHERE invoice_number = 'KI-2'), 5, '2024-02-06' FROM customer_credits;"
    "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date) SELECT 'KVC-1', MAX(id), '2024-03-01' "
    "FROM vendors;"
    "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) SELECT MAX(id), "
    "(SELECT MAX(id) FROM bills), 4, '2024-03-02' FROM vendor_credits;"
    "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date) VALUES "
    "('KP-1', '2024-01-01', '2024-01-15', '2024-01-16');"
    "INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount) VALUES "
    "('KV-1', (SELECT MAX(id) FROM vendors), '2024-03-05', 30);"
    "INSERT INTO bill_payments (bill_id, payment_date, amount, vendor_payment_id) SELECT MAX(id), '2024-03-05', 30, "
    "(SELECT MAX(id) FROM vendor_payments) FROM bills;"
    "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, check_number, memo) "
    "SELECT (SELECT id FROM journal_entries WHERE entry_number = 'K-1'), MAX(id), 'check', 'Kept Payee', '101', "
    "'kept' FROM bank_accounts;"
    "INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance) "
    "SELECT MAX(id), '2024-01-31', 100 FROM bank_accounts;"
    "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
    "SELECT MAX(id), (SELECT MIN(id) FROM journal_entry_lines) FROM bank_reconciliations";

// REPLACE removes each row it replaces without the removal's triggers (SQLite fires them only
// with recursive triggers, which the schema's row-version triggers rule out), and a row removed
// so takes its dependants with it by their foreign keys. Written by the company's own connection,
// which no other program's count of writes sends back to be filled, or by another program's (no
// foreign keys, no triggers of the company's connection), whose commit the company notices at its
// next read; by a row's id or by another of its unique keys, in an insert or an update, and after
// writes that meet a row without replacing it: every table stays equal to its books.
TEST(KeptTables, EveryReplaceKeepsEachTableEqual) {
  struct Replace {
    std::string what;
    std::string sql;
    std::string table;  // what it replaces a row of, which must hold one for the write to mean anything
  };
  std::vector<Replace> replaces = {
      {"a line replaced in place with another amount", std::string(write_sql("a line replaced in place")),
       "journal_entry_lines"},
      {"a line replaced onto another entry",
       "INSERT OR REPLACE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT id, (SELECT MAX(id) FROM journal_entries), account_id, debit_amount, credit_amount + 2.5 "
       "FROM journal_entry_lines WHERE id = (SELECT MIN(id) FROM journal_entry_lines)",
       "journal_entry_lines"},
      {"an entry replaced in place on another day under another source",
       "INSERT OR REPLACE INTO journal_entries (id, entry_number, entry_date, source_type, customer_id, is_posted) "
       "SELECT id, entry_number, '2024-02-10', 'deposit', (SELECT MAX(id) FROM customers), 1 FROM journal_entries "
       "WHERE entry_number = 'K-1'",
       "journal_entries"},
      {"an entry replaced by its number",
       "INSERT OR REPLACE INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-2', '2024-01-15', 1)",
       "journal_entries"},
      {"an entry replaced by its outside reference",
       "UPDATE journal_entries SET external_ref = 'X-1' WHERE entry_number = 'K-3';"
       "INSERT OR REPLACE INTO journal_entries (entry_number, entry_date, external_ref, is_posted) "
       "VALUES ('K-7', '2024-02-28', 'X-1', 1)",
       "journal_entries"},
      {"two entries replaced by one, by the id of one and the number of the other",
       "INSERT OR REPLACE INTO journal_entries (id, entry_number, entry_date, vendor_id, is_posted) "
       "SELECT id, 'K-3', '2024-03-01', (SELECT MAX(id) FROM vendors), 1 FROM journal_entries WHERE entry_number = 'K-1'",
       "journal_entries"},
      {"an entry renumbered onto another's number",
       "UPDATE OR REPLACE journal_entries SET entry_number = 'K-1' WHERE entry_number = 'K-3'", "journal_entries"},
      {"a line renumbered onto another line's id",
       "UPDATE OR REPLACE journal_entry_lines SET id = (SELECT MIN(id) FROM journal_entry_lines WHERE id > "
       "(SELECT MIN(id) FROM journal_entry_lines)) WHERE id = (SELECT MAX(id) FROM journal_entry_lines)",
       "journal_entry_lines"},
      // An upsert meets the row without replacing it: whatever the kept tables' triggers write
      // beside it must not take the statement's conflict clause as their own.
      {"an entry upserted by its number onto another day",
       "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-2', '2024-01-15', 1) "
       "ON CONFLICT (entry_number) DO UPDATE SET entry_date = excluded.entry_date",
       "journal_entries"},
      {"an entry upserted by its number, left as it was",
       "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-2', '2024-01-15', 1) "
       "ON CONFLICT (entry_number) DO NOTHING",
       "journal_entries"},
      // With recursive triggers on, REPLACE fires the removal's triggers as well: a row is taken
      // off once.
      {"an entry replaced in place with recursive triggers on, another entry on its day",
       "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-8', '2024-02-10', 1);"
       "PRAGMA recursive_triggers = ON; INSERT OR REPLACE INTO journal_entries (id, entry_number, entry_date, "
       "source_type, is_posted) SELECT id, entry_number, entry_date, 'deposit', 1 FROM journal_entries WHERE "
       "entry_number = 'K-2'; PRAGMA recursive_triggers = OFF",
       "journal_entries"},
      {"a line replaced in place with recursive triggers on",
       "PRAGMA recursive_triggers = ON; INSERT OR REPLACE INTO journal_entry_lines (id, journal_entry_id, account_id, "
       "debit_amount, credit_amount) SELECT id, journal_entry_id, account_id, debit_amount + 5, credit_amount FROM "
       "journal_entry_lines WHERE id = (SELECT MAX(id) FROM journal_entry_lines); PRAGMA recursive_triggers = OFF",
       "journal_entry_lines"},
      {"entries replaced many at once",
       "INSERT OR REPLACE INTO journal_entries (id, entry_number, entry_date, source_type, is_posted) "
       "SELECT id, entry_number, date(entry_date, '+1 day'), 'bill', 1 FROM journal_entries",
       "journal_entries"},
      // Conflicts that replace nothing: what notes the rows a replace would remove must not take
      // them off when the row is ignored or updated instead, nor at any write after.
      {"an entry ignored where it conflicts, then the one it met removed and another added",
       "INSERT OR IGNORE INTO journal_entries (id, entry_number, entry_date, is_posted) "
       "SELECT id, 'K-9', '2024-05-05', 1 FROM journal_entries WHERE entry_number = 'K-1';"
       "DELETE FROM journal_entries WHERE entry_number = 'K-1';"
       "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('K-5', '2024-01-15', 1)",
       "journal_entries"},
      {"a line ignored where it conflicts, then the one it met removed and another added",
       "INSERT OR IGNORE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT id, journal_entry_id, account_id, 7, 0 FROM journal_entry_lines "
       "WHERE id = (SELECT MIN(id) FROM journal_entry_lines);"
       "DELETE FROM journal_entry_lines WHERE id = (SELECT MIN(id) FROM journal_entry_lines);"
       "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT MIN(id), (SELECT MIN(id) FROM accounts), 3.25, 0 FROM journal_entries",
       "journal_entry_lines"},
      // And alone, the next read coming straight after.
      {"a line ignored where it conflicts",
       "INSERT OR IGNORE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT id, (SELECT MAX(id) FROM journal_entries), account_id, 7, 0 FROM journal_entry_lines "
       "WHERE id = (SELECT MIN(id) FROM journal_entry_lines)",
       "journal_entry_lines"},
      {"a line upserted onto another's id, left as it was",
       "INSERT INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT id, (SELECT MAX(id) FROM journal_entries), account_id, 7, 0 FROM journal_entry_lines "
       "WHERE id = (SELECT MIN(id) FROM journal_entry_lines) ON CONFLICT (id) DO NOTHING",
       "journal_entry_lines"},
      {"a line upserted by its id onto another entry",
       "INSERT INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT id, (SELECT MAX(id) FROM journal_entries), account_id, 7, 0 FROM journal_entry_lines "
       "WHERE id = (SELECT MIN(id) FROM journal_entry_lines) "
       "ON CONFLICT (id) DO UPDATE SET journal_entry_id = excluded.journal_entry_id, debit_amount = 7, "
       "credit_amount = 0",
       "journal_entry_lines"},
      {"a line renumbered onto another line's id, ignored",
       "UPDATE OR IGNORE journal_entry_lines SET id = (SELECT MIN(id) FROM journal_entry_lines) "
       "WHERE id = (SELECT MAX(id) FROM journal_entry_lines)",
       "journal_entry_lines"},
  };
  // And each table any kept table watches, its first row replaced by itself: a table that
  // missed the removal counts the row twice.
  std::vector<std::string> watched;
  for (const auto& t : db::program_kept_tables().all())
    for (const auto& w : t.watches)
      if (!w.table.starts_with("perf_") && std::ranges::find(watched, w.table) == watched.end())
        watched.push_back(w.table);
  ASSERT_FALSE(watched.empty());
  for (const auto& table : watched)
    replaces.push_back({fmt::format("a row of {} replaced by itself", table),
                        fmt::format("INSERT OR REPLACE INTO {0} SELECT * FROM {0} WHERE rowid = (SELECT MIN(rowid) "
                                    "FROM {0})",
                                    table),
                        table});
  std::vector<std::string> empty;
  for (const auto& r : replaces)
    for (const bool bare : {false, true})
      for (const bool in_transaction : {false, true}) {
        const std::string label = write_label(r.what, bare, in_transaction);
        SCOPED_TRACE(label);
        TempDir dir;
        auto db = seeded(dir);
        ASSERT_TRUE(db);
        sql(*db, kEveryWatchedTable);
        {
          auto c = db->lock();
          ASSERT_TRUE(db::rebuild_month_balances(c));
        }
        expect_every_table_right(*db, "the seed");
        // A table the seed leaves empty would have nothing replaced: the seed gains a row of it.
        if (query_int(*db, fmt::format("SELECT COUNT(*) FROM {}", r.table)) == 0) {
          if (std::ranges::find(empty, r.table) == empty.end()) empty.push_back(r.table);
          continue;
        }
        const std::string text = in_transaction ? fmt::format("BEGIN; {}; COMMIT", r.sql) : r.sql;
        if (bare) {
          // Another program's commit, noticed at the company's next read.
          write_behind_the_back(db->file(), text);
          db::notice_outside_writes(*db);
          expect_every_table_right(*db, label);
          continue;
        }
        {
          auto c = db->lock();
          auto written = c.exec(text);
          if (!written) {
            ADD_FAILURE() << written.error().message;
            if (c.in_transaction()) (void)c.exec("ROLLBACK");
            continue;
          }
        }
        // What every command does before it reads: nothing, no other program having written.
        db::notice_outside_writes(*db);
        expect_every_table_right(*db, label, r.table.starts_with("journal_entr"));
      }
  EXPECT_TRUE(empty.empty()) << "no row in the seed of " << fmt::format("{}", fmt::join(empty, ", "));
}

// The program's own writes of the lines are its posting's: each keeps every table equal,
// those kept by the posting too, with no look at the file's count of writes in between.
// Builds in steps from the first line, for a test's small books; a build of the register's
// payees stops after its first step, counted.
class BuildsFromTheFirstLine {
 public:
  BuildsFromTheFirstLine() {
    db::set_month_totals_build_in_steps_from(1);
    db::set_register_payees_build_steps(1, 1);
    db::set_register_payees_build_hold([this] {
      ++payee_steps;
      return false;
    });
  }
  ~BuildsFromTheFirstLine() {
    db::set_register_payees_build_hold({});
    db::set_register_payees_build_steps(2'000, 20'000);
    db::set_month_totals_build_in_steps_from(50'000);
  }
  std::atomic<int> payee_steps{0};
};

// Another program's writes naming more register rows than an opening makes good at once: the
// command that notices them makes those rows good there, however many (what changed, not the
// whole register), and starts no build of the rest; the totals go to their build beside it.
TEST(KeptTables, ANoticeMakesGoodWhatManyOutsideWritesNamedAndBuildsNoMore) {
  TempDir dir;
  auto db = seeded(dir);
  ASSERT_TRUE(db);
  BuildsFromTheFirstLine steps;
  write_behind_the_back(
      db->file(),
      "BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1500) "
      "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
      "SELECT 'OUT-' || i, date('2024-03-01', '+' || (i % 40) || ' days'), 'elsewhere ' || i, 1 FROM k; "
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "SELECT id, (SELECT MIN(id) FROM accounts), 1.25, 0, 0 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; "
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "SELECT id, (SELECT MAX(id) FROM accounts), 0, 1.25, 1 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; "
      "COMMIT");
  db::notice_outside_writes(*db);
  ASSERT_TRUE(db::wait_for_month_totals(*db));
  EXPECT_EQ(steps.payee_steps.load(), 0) << "the register's payees were built again";
  expect_every_table_right(*db, "1,500 entries by another program");
  {
    auto c = db->lock();
    EXPECT_TRUE(db::month_totals_ready(c));
  }
}

TEST(KeptTables, EveryPostingOfTheProgramKeepsEachTableEqual) {
  TempDir dir;
  auto db = seeded(dir);
  ASSERT_TRUE(db);
  std::vector<std::int64_t> accounts;
  {
    auto c = db->lock();
    auto st = c.prepare("SELECT id FROM accounts ORDER BY id LIMIT 3");
    ASSERT_TRUE(st);
    while (*st->step()) accounts.push_back(*st->get_int64(0));
  }
  ASSERT_EQ(accounts.size(), 3u);
  const auto line = [](std::int64_t account, double debit, double credit) {
    models::JournalEntryLine l;
    l.account_id = account;
    l.debit_amount = debit;
    l.credit_amount = credit;
    return l;
  };
  models::JournalEntry e;
  e.entry_number = "KP-1";
  e.entry_date = "2024-01-31";
  e.source_type = "deposit";
  e.source_id = 41;
  e.is_posted = true;
  e.lines = {line(accounts[0], 12.34, 0), line(accounts[1], 0, 12.34)};
  auto posted = ledger_service::post(*db, e);
  ASSERT_TRUE(posted) << posted.error().message;
  expect_every_table_right(*db, "an entry posted");
  // Another month, other figures and a third account.
  ASSERT_TRUE(ledger_service::replace(*db, *posted, std::string("Moved"), "2024-03-02",
                                      {line(accounts[0], 20, 0), line(accounts[2], 0, 7.5), line(accounts[1], 0, 12.5)}));
  expect_every_table_right(*db, "an entry replaced on another date");
  auto appended = ledger_service::append_entry_line(*db, *posted, line(accounts[2], 0, 0.01));
  ASSERT_TRUE(appended) << appended.error().message;
  ASSERT_TRUE(ledger_service::set_line_credit(*db, *appended, 1.25));
  expect_every_table_right(*db, "a line appended and its credit set");
  ASSERT_TRUE(ledger_service::remove_entry_line(*db, *appended));
  expect_every_table_right(*db, "a line removed");
  ASSERT_TRUE(ledger_service::remove(*db, "deposit", 41));
  expect_every_table_right(*db, "an entry removed by its source");
  e.entry_number = "KP-2";
  e.source_type = std::nullopt;
  e.source_id = std::nullopt;
  auto kept = ledger_service::post(*db, e);
  ASSERT_TRUE(kept) << kept.error().message;
  auto reversed = ledger_service::reverse(*db, *kept, "2024-04-01", "Void");
  ASSERT_TRUE(reversed) << reversed.error().message;
  expect_every_table_right(*db, "an entry reversed");
}

// The rows a log holds.
std::int64_t log_rows(db::Database& db, const db::KeptTable& t) {
  auto c = db.lock();
  auto n = db::kept_rows_held(c, t);
  EXPECT_TRUE(n) << t.name;
  return n ? *n : -1;
}

void empty_log(db::Database& db, const db::KeptTable& t) {
  auto c = db.lock();
  ASSERT_TRUE(c.exec(fmt::format("DELETE FROM {}.{}", t.schema(), t.name))) << t.name;
}

// Whether the log follows `table`'s rows for a change of `column` (empty: an insert or a removal,
// which every watch of the table follows), as its descriptor states.
bool log_watches(const db::KeptTable& t, std::string_view table, std::string_view column) {
  return std::ranges::any_of(t.watches, [&](const db::KeptWatch& w) {
    if (w.table != table) return false;
    if (column.empty() || w.columns.empty()) return true;
    for (std::size_t at = 0; at < w.columns.size();) {
      const auto comma = std::min(w.columns.find(", ", at), w.columns.size());
      if (std::string_view(w.columns).substr(at, comma - at) == column) return true;
      at = comma + 2;
    }
    return false;
  });
}

// Every log notes each write it watches, whoever makes it: the file's by its stored triggers,
// for this program's connection and a bare one alike, alone or inside a transaction; the
// connection's own for this connection's writes only, since another has none of its triggers.
// A write of a column it does not watch leaves it as it was.
TEST(KeptTables, EveryLogNotesTheWritesItWatchesByWhoeverWritesThem) {
  struct LogWrite {
    std::string_view what;
    std::string_view table;
    std::string_view column;  // empty for an insert or a removal
    std::string_view sql;
    // What the books need first for the write to touch a dated entry.
    std::string_view setup = {};
  };
  const LogWrite writes[] = {
      {"a line added", "journal_entry_lines", "", write_sql("a line added")},
      {"a line's amount changed", "journal_entry_lines", "debit_amount", write_sql("a line's amount changed")},
      {"an entry removed before its lines", "journal_entries", "", write_sql("an entry removed before its lines")},
      {"a payment's amount changed", "payments", "amount", write_sql("a payment's amount changed")},
      {"a payment renumbered", "payments", "reference_number",
       "UPDATE payments SET reference_number = 'R-9' WHERE id = (SELECT MIN(id) FROM payments)",
       "UPDATE journal_entries SET source_type = 'payment', source_id = (SELECT MIN(id) FROM payments) "
       "WHERE id = (SELECT MIN(id) FROM journal_entries)"},
      {"an invoice's total changed", "invoices", "total", write_sql("an invoice's total changed")},
  };
  bool any_log = false;
  for (const auto& t : db::program_kept_tables().all()) {
    if (!t.log) continue;
    any_log = true;
    for (const auto& w : writes)
      for (const bool bare : {false, true})
        for (const bool in_transaction : {false, true}) {
          const std::string label = fmt::format("{}: {} by {} {}", t.name, w.what, bare ? "a bare connection" : "ours",
                                                in_transaction ? "inside a transaction" : "alone");
          SCOPED_TRACE(label);
          TempDir dir;
          auto db = seeded(dir);
          ASSERT_TRUE(db);
          if (!w.setup.empty()) sql(*db, w.setup);
          empty_log(*db, t);
          const std::string text = in_transaction ? fmt::format("BEGIN; {}; COMMIT", w.sql) : std::string(w.sql);
          if (bare) {
            write_behind_the_back(db->file(), text);
          } else {
            auto c = db->lock();
            ASSERT_TRUE(c.exec(text));
          }
          const bool noted = log_watches(t, w.table, w.column) && !(bare && t.kept_by_connection());
          if (noted) {
            EXPECT_GT(log_rows(*db, t), 0);
          } else {
            EXPECT_EQ(log_rows(*db, t), 0);
          }
        }
    // A write rolled back takes its notes back with it.
    SCOPED_TRACE(fmt::format("{}: a write rolled back", t.name));
    TempDir dir;
    auto db = seeded(dir);
    ASSERT_TRUE(db);
    empty_log(*db, t);
    {
      auto c = db->lock();
      ASSERT_TRUE(c.exec(fmt::format("BEGIN; {}; ROLLBACK", write_sql("a line added"))));
    }
    EXPECT_EQ(log_rows(*db, t), 0);
  }
  EXPECT_TRUE(any_log);
}

// A table that cannot be made is left for the next opening, its readers reading the books; only
// one the company cannot be opened without answers its failure, named by its table.
TEST(KeptTables, OnlyATableTheCompanyNeedsAnswersItsFailureToBeMade) {
  TempDir dir;
  auto db = seeded(dir);
  ASSERT_TRUE(db);
  const auto broken = [](std::string name, bool required) {
    db::KeptTable t;
    t.name = std::move(name);
    t.log = true;
    t.required = required;
    t.create = "CREATE TABLE IF NOT EXISTS " + t.name + " (a) WITHOUT ROWID";  // no key: refused
    t.triggers = {{t.name + "_insert", "CREATE TRIGGER " + t.name + "_insert AFTER INSERT ON journal_entries BEGIN "
                                           "INSERT INTO " + t.name + " (a) VALUES (NEW.id); END"}};
    return t;
  };
  auto c = db->lock();
  db::KeptTables optional;
  optional.add(broken("kept_test_optional", false));
  EXPECT_TRUE(db::install_kept_tables(c, optional));
  db::KeptTables needed;
  needed.add(broken("kept_test_optional", false));
  needed.add(broken("kept_test_needed", true));
  auto r = db::install_kept_tables(c, needed);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("kept_test_needed"), std::string::npos) << r.error().message;
  // Nothing of either was left behind half made.
  auto state = db::kept_state(c, needed.all()[1]);
  ASSERT_TRUE(state);
  EXPECT_EQ(state_name(*state), "missing");
}

// Which of the tables below were looked at; their rechecks are plain functions, so they note it here.
std::vector<std::string>& rechecks_seen() {
  static std::vector<std::string> seen;
  return seen;
}

// A table whose own look fails does not keep the tables after it from theirs, and the failure
// is still answered.
TEST(KeptTables, ARecheckThatFailsLeavesTheOthersRechecked) {
  TempDir dir;
  auto db = seeded(dir);
  ASSERT_TRUE(db);
  const auto table = [](std::string name, Status (*recheck)(db::Connection&)) {
    db::KeptTable t;
    t.name = std::move(name);
    t.recheck = recheck;
    return t;
  };
  db::KeptTables tables;
  tables.add(table("kept_test_first", [](db::Connection&) -> Status {
    rechecks_seen().emplace_back("first");
    return fail(AppError::database("the first could not be read"));
  }));
  tables.add(table("kept_test_second", [](db::Connection&) -> Status {
    rechecks_seen().emplace_back("second");
    return {};
  }));
  rechecks_seen().clear();
  auto c = db->lock();
  auto r = db::recheck_kept_tables(c, tables);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("the first could not be read"), std::string::npos) << r.error().message;
  EXPECT_EQ(rechecks_seen(), (std::vector<std::string>{"first", "second"}));
}

// The stored triggers of a table, by name, as the file has them.
std::vector<std::string> trigger_names(db::Database& db, const db::KeptTable& t) {
  auto c = db.lock();
  auto names = db::stored_trigger_names(c, t.name + "_");
  EXPECT_TRUE(names);
  if (!names) return {};
  std::sort(names->begin(), names->end());
  return *names;
}

TEST(KeptTables, AnOpeningMendsATriggerMissingAlteredOrAdded) {
  struct Damage {
    std::string_view what;
    // The statements that do it to table `t`, whose first trigger is `first`.
    std::string (*sql)(const db::KeptTable& t, const db::StoredTrigger& first);
  };
  const Damage damages[] = {
      {"missing", [](const db::KeptTable&, const db::StoredTrigger& first) {
         return fmt::format("DROP TRIGGER {}", first.name);
       }},
      // Of the same name and event, doing nothing.
      {"altered", [](const db::KeptTable&, const db::StoredTrigger& first) {
         return fmt::format("DROP TRIGGER {}; {} BEGIN SELECT 1; END", first.name,
                            first.sql.substr(0, first.sql.find(" BEGIN ")));
       }},
      // Of its name but not the program's: it would empty the table at every line written.
      {"added", [](const db::KeptTable& t, const db::StoredTrigger&) {
         return fmt::format("CREATE TRIGGER {0}_zz_extra AFTER INSERT ON journal_entry_lines BEGIN DELETE FROM {0}; END",
                            t.name);
       }},
  };
  for (const auto& t : db::program_kept_tables().all()) {
    if (t.kept_by_connection()) {
      // Its triggers are the connection's, never the file's: what another program leaves behind
      // is writes they did not see, which the opening finds by the stamp.
      SCOPED_TRACE(fmt::format("{}: written while no connection of the program kept it", t.name));
      TempDir dir;
      {
        auto db = seeded(dir);
        ASSERT_TRUE(db);
      }
      for (const auto& w : kWrites) write_behind_the_back(dir / "accounting.db", w.sql);
      auto db = db::Database::open(dir / "accounting.db");
      ASSERT_TRUE(db) << db.error().message;
      {
        auto c = (*db)->lock();
        EXPECT_TRUE(db::kept_by_this_connection(c, t));
      }
      expect_every_table_right(**db, "the opening");
      continue;
    }
    ASSERT_FALSE(t.triggers.empty()) << t.name;
    std::vector<std::string> expected;
    for (const auto& trigger : t.triggers) expected.push_back(trigger.name);
    std::sort(expected.begin(), expected.end());
    for (const auto& d : damages) {
      SCOPED_TRACE(fmt::format("{}: a trigger {}", t.name, d.what));
      TempDir dir;
      {
        auto db = seeded(dir);
        ASSERT_TRUE(db);
      }
      // Damaged while closed, then written through the damage.
      write_behind_the_back(dir / "accounting.db", d.sql(t, t.triggers.front()));
      write_behind_the_back(dir / "accounting.db", write_sql("a line added"));
      write_behind_the_back(dir / "accounting.db", write_sql("a line's amount changed"));
      auto db = db::Database::open(dir / "accounting.db");
      ASSERT_TRUE(db) << db.error().message;
      EXPECT_EQ(trigger_names(**db, t), expected);
      expect_every_table_right(**db, "the opening");
      // The triggers the opening made keep it from there on; a log mended is emptied, since
      // writes went by it unnoted, and notes the next ones.
      if (t.log) {
        EXPECT_EQ(log_rows(**db, t), 0);
        write_behind_the_back(dir / "accounting.db", write_sql("a line added"));
        EXPECT_GT(log_rows(**db, t), 0);
      }
      {
        auto c = (*db)->lock();
        ASSERT_TRUE(c.exec(write_sql("a line added")));
        ASSERT_TRUE(c.exec(write_sql("a line's amount changed")));
      }
      expect_every_table_right(**db, "writes after the opening", kWrites[0].on_lines() || kWrites[1].on_lines());
    }
  }
}


// The two tables one payment by another program leaves something to make good: the documents'
// settled dates (its invoice) and the register's payees (its write counted).
const db::KeptTable& kept_named(std::string_view name) {
  const auto* t = db::program_kept_tables().find(name);
  EXPECT_TRUE(t) << name;
  return *t;
}

bool kept_whole(db::Database& db, const db::KeptTable& t) {
  auto c = db.lock();
  auto state = db::kept_state(c, t);
  EXPECT_TRUE(state) << t.name;
  return state && *state == db::KeptState::whole;
}

// Counts the commits that write the company file on a connection and refuses them while asked:
// a commit hook, which SQLite calls with the main file still in its write.
struct MainCommits {
  int made = 0;
  bool refuse = false;
  sqlite3* handle = nullptr;
  static int hook(void* data) {
    auto* self = static_cast<MainCommits*>(data);
    if (sqlite3_txn_state(self->handle, "main") != SQLITE_TXN_WRITE) return 0;
    if (self->refuse) return 1;
    ++self->made;
    return 0;
  }
  explicit MainCommits(sqlite3* h) : handle(h) { sqlite3_commit_hook(h, &MainCommits::hook, this); }
  ~MainCommits() { sqlite3_commit_hook(handle, nullptr, nullptr); }
  MainCommits(const MainCommits&) = delete;
  MainCommits& operator=(const MainCommits&) = delete;
};

// One notice makes good every table another program's commit left behind in one write of the
// file, each table all or nothing: a table whose statements are refused is left as it was while
// the other is made good; a write SQLite takes back whole, or a commit refused, leaves both as they
// were, and the next command's notice makes both good.
TEST(KeptTables, ANoticeMakesGoodEveryTableInOneWriteEachAllOrNothing) {
  struct Fault {
    std::string_view what;
    // Made on the company's connection before the notice, taken away after it.
    std::string_view made, taken;
    bool refuse_commit;
    bool payees_made_good, settled_made_good;
    int commits;
  };
  const Fault faults[] = {
      {"nothing fails", "", "", false, true, true, 1},
      {"the settled dates' statements refused",
       "CREATE TEMP TRIGGER kept_test_refused BEFORE UPDATE ON main.perf_invoice_settled BEGIN "
       "SELECT RAISE(ABORT, 'refused by the test'); END",
       "DROP TRIGGER temp.kept_test_refused", false, true, false, 1},
      {"the whole write taken back by the settled dates' statements",
       "CREATE TEMP TRIGGER kept_test_refused BEFORE UPDATE ON main.perf_invoice_settled BEGIN "
       "SELECT RAISE(ROLLBACK, 'taken back by the test'); END",
       "DROP TRIGGER temp.kept_test_refused", false, false, false, 0},
      {"the commit refused", "", "", true, false, false, 0},
  };
  const auto& payees = kept_named("perf_register_payees");
  const auto& settled = kept_named("perf_invoice_settled");
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    auto db = seeded(dir);
    ASSERT_TRUE(db);
    write_behind_the_back(db->file(), write_sql("a payment added"));
    // The payment left both to be made good, or the case shows nothing.
    ASSERT_FALSE(kept_whole(*db, payees));
    ASSERT_FALSE(kept_whole(*db, settled));
    if (!f.made.empty()) sql(*db, f.made);
    int commits = 0;
    {
      auto c = db->lock();
      MainCommits counted(c.raw());
      counted.refuse = f.refuse_commit;
      db::notice_outside_writes(*db);
      commits = counted.made;
    }
    EXPECT_EQ(commits, f.commits);
    EXPECT_EQ(kept_whole(*db, payees), f.payees_made_good);
    EXPECT_EQ(kept_whole(*db, settled), f.settled_made_good);
    if (!f.taken.empty()) sql(*db, f.taken);
    // The failure is noticed again at the next command, which makes good what was left.
    db::notice_outside_writes(*db);
    EXPECT_TRUE(kept_whole(*db, payees));
    EXPECT_TRUE(kept_whole(*db, settled));
    expect_every_table_right(*db, fmt::format("a payment by another program, after {}", f.what));
  }
}

// The connection's own triggers are made once: a notice of another program's commit finds them
// standing and makes none again (SQLite would parse each statement of them again to find it
// there already), while one dropped or altered behind the program's back, on the company's own
// handle, or a file trigger dropped by a bare connection, is made again at the next notice.
TEST(KeptTables, ANoticeMakesAgainOnlyTheTriggersNotStandingAsMade) {
  // The text SQLite keeps of one of the connection's triggers, by its name.
  const auto temp_sql = [](db::Database& db, std::string_view name) {
    return query_text(db, fmt::format("SELECT sql FROM temp.sqlite_master WHERE name = '{}'", name));
  };
  const auto first_temp_trigger = [](db::Database& db, std::string_view prefix) {
    return query_text(db, fmt::format("SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND name LIKE "
                                      "'{}%' ORDER BY name LIMIT 1",
                                      prefix))
        .value_or("");
  };
  struct Damage {
    std::string_view what;
    // The kept table whose trigger it is, and whether the trigger is the file's.
    std::string_view table;
    std::string_view prefix;
    bool stored;
    // The statements doing it to the trigger named.
    std::string (*sql)(std::string_view name);
  };
  const Damage damages[] = {
      {"nothing", "perf_register_payees", "vq_payees_", false, nullptr},
      {"a payee trigger of the connection dropped", "perf_register_payees", "vq_payees_", false,
       [](std::string_view name) { return fmt::format("DROP TRIGGER temp.{}", name); }},
      {"a settled-date trigger of the connection altered", "perf_invoice_settled", "vq_settled_", false,
       [](std::string_view name) {
         return fmt::format("DROP TRIGGER temp.{0}; CREATE TEMP TRIGGER {0} AFTER INSERT ON main.payments BEGIN "
                            "SELECT 1; END",
                            name);
       }},
      {"a payee trigger of the file dropped by a bare connection", "perf_register_payees", "perf_payee_writes_", true,
       [](std::string_view name) { return fmt::format("DROP TRIGGER {}", name); }},
      {"a settled-date log trigger of the file dropped by a bare connection", "perf_invoice_settled",
       "perf_invoice_settled_touched_", true, [](std::string_view name) { return fmt::format("DROP TRIGGER {}", name); }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    TempDir dir;
    auto db = seeded(dir);
    ASSERT_TRUE(db);
    const auto& t = kept_named(d.table);
    std::string name;
    std::optional<std::string> made;
    if (d.stored) {
      auto c = db->lock();
      auto names = db::stored_trigger_names(c, d.prefix);
      ASSERT_TRUE(names && !names->empty());
      name = names->front();
    } else {
      name = first_temp_trigger(*db, d.prefix);
      ASSERT_FALSE(name.empty());
      made = temp_sql(*db, name);
    }
    if (d.sql) {
      if (d.stored) write_behind_the_back(db->file(), d.sql(name));
      else sql(*db, d.sql(name));
    }
    write_behind_the_back(db->file(), write_sql("a payment added"));
    std::vector<std::string> created;
    {
      auto c = db->lock();
      sqlite3_trace_v2(
          c.raw(), SQLITE_TRACE_STMT,
          [](unsigned, void* seen, void* stmt, void*) {
            const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
            const std::string_view made = text ? std::string_view(text) : std::string_view();
            if (made.starts_with("CREATE TEMP TRIGGER") || made.starts_with("CREATE TEMP VIEW"))
              static_cast<std::vector<std::string>*>(seen)->emplace_back(made.substr(0, 80));
            return 0;
          },
          &created);
      db::notice_outside_writes(*db);
      sqlite3_trace_v2(c.raw(), 0, nullptr, nullptr);
    }
    if (!d.sql || d.stored) {
      // Nothing of the connection's was touched: nothing of it is made again.
      EXPECT_EQ(created, std::vector<std::string>{}) << fmt::format("{}", fmt::join(created, "\n"));
    } else {
      EXPECT_FALSE(created.empty());
      EXPECT_EQ(temp_sql(*db, name), made);
    }
    {
      auto c = db->lock();
      EXPECT_TRUE(db::kept_by_this_connection(c, t));
      auto state = db::kept_state(c, t);
      ASSERT_TRUE(state);
      EXPECT_EQ(state_name(*state), "whole");
    }
    if (d.stored) {
      auto c = db->lock();
      auto names = db::stored_trigger_names(c, d.prefix);
      ASSERT_TRUE(names);
      EXPECT_NE(std::find(names->begin(), names->end(), name), names->end()) << name << " not made again";
    }
    // The triggers made again keep the tables from there on, by either connection.
    write_behind_the_back(db->file(), write_sql("a payment's amount changed"));
    sql(*db, "UPDATE payments SET amount = amount + 1 WHERE id = (SELECT MAX(id) FROM payments)");
    db::notice_outside_writes(*db);
    expect_every_table_right(*db, fmt::format("writes after {}", d.what));
  }
}

}  // namespace
}  // namespace velquorn::test
