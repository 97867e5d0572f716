// What the company connection's own triggers note of its writes, against what stands beside them,
// after writes of plain SQL on the connection (no service, as a statement outside them would make
// them): a row written over whole, writes an outer conflict clause
// governs (a clause every trigger under the write inherits), writes undone by a rollback or a
// savepoint's, rows removed by a cascade.
//
// - The cash-basis marks: the file's own triggers mark the same (kind, key) of every write into
//   the file's set, by statements written apart from the connection's, so each write's marks of
//   the connection must be those the file's triggers made for it.
// - The lines' and worksheet days' stamps and the count of writes covered: after every write the
//   stamps must be what the lines and items give afresh, and every write counted by the file's
//   triggers covered by the connection's.
// - The totals by name, which an entry given another date, source, customer or vendor moves:
//   after every such write they must be what the lines give when the totals are made again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/books_functions.h"
#include "db/cash_marks.h"
#include "db/database.h"
#include "db/kept_totals.h"
#include "db/month_balances.h"
#include "db/register_marks.h"
#include "services/ledger/journal_entry_service.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// The rows every case starts from, and the names its steps use for them:
// {a}, {b}: invoices, each with a line item {ai}, {bi}; {x}, {y}: bills, each with a line {xi}, {yi};
// {c}, {v}: a customer's and a vendor's credit; {e}, {f}: entries of 2024-03-01 and 2024-05-01,
// {l}, {m} the first's lines (into the bank, out of another account), {n} the second's;
// {r}: a reconciliation; {p}: a pay run not yet posted; {s}: a service, {t}: a product;
// {k}: the bank account, {g} its ledger account, {o} the other account.
struct Books {
  std::int64_t a, b, ai, bi, x, y, xi, yi, c, v, e, f, l, m, n, r, p, s, t, k, g, o;

  std::string fill(std::string_view step) const {
    return fmt::format(fmt::runtime(step), fmt::arg("a", a), fmt::arg("b", b), fmt::arg("ai", ai), fmt::arg("bi", bi),
                       fmt::arg("x", x), fmt::arg("y", y), fmt::arg("xi", xi), fmt::arg("yi", yi), fmt::arg("c", c),
                       fmt::arg("v", v), fmt::arg("e", e), fmt::arg("f", f), fmt::arg("l", l), fmt::arg("m", m),
                       fmt::arg("n", n), fmt::arg("r", r), fmt::arg("p", p), fmt::arg("s", s), fmt::arg("t", t),
                       fmt::arg("k", k), fmt::arg("g", g), fmt::arg("o", o));
  }
};

Books make_books(db::Database& db) {
  exec_sql(db,
           "INSERT INTO customers (company_name) VALUES ('Alder Supply'); "
           "INSERT INTO vendors (company_name) VALUES ('Birch Wholesale'); "
           "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total) VALUES "
           "('CM-A', (SELECT MAX(id) FROM customers), '2024-03-01', '2024-03-31', 'sent', 100), "
           "('CM-B', (SELECT MAX(id) FROM customers), '2024-03-02', '2024-03-31', 'sent', 100); "
           "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total) VALUES "
           "('CM-X', (SELECT MAX(id) FROM vendors), '2024-03-01', '2024-03-31', 'unpaid', 100), "
           "('CM-Y', (SELECT MAX(id) FROM vendors), '2024-03-02', '2024-03-31', 'unpaid', 100); "
           "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount) VALUES "
           "('CM-C', (SELECT MAX(id) FROM customers), '2024-03-01', 100); "
           "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount) VALUES "
           "('CM-V', (SELECT MAX(id) FROM vendors), '2024-03-01', 100); "
           "INSERT INTO services (code, name) VALUES ('CM-S', 'Advice'); "
           "INSERT INTO products (sku, name) VALUES ('CM-T', 'Widget')");
  Books books{};
  const auto id = [&](const char* table, const char* number_column, const char* number) {
    return query_int(db, fmt::format("SELECT id FROM {} WHERE {} = '{}'", table, number_column, number));
  };
  books.a = id("invoices", "invoice_number", "CM-A");
  books.b = id("invoices", "invoice_number", "CM-B");
  books.x = id("bills", "bill_number", "CM-X");
  books.y = id("bills", "bill_number", "CM-Y");
  books.c = id("customer_credits", "credit_number", "CM-C");
  books.v = id("vendor_credits", "credit_number", "CM-V");
  books.s = id("services", "code", "CM-S");
  books.t = id("products", "sku", "CM-T");
  books.k = add_bank_account(db, "1010");
  books.g = account_id(db, "1010");
  books.o = query_int(db, "SELECT MIN(id) FROM accounts WHERE id != ?1", books.g);
  for (const auto& [invoice, item] : {std::pair{books.a, &books.ai}, std::pair{books.b, &books.bi}}) {
    exec_sql(db, fmt::format("INSERT INTO invoice_line_items (invoice_id, description, quantity, unit_price, "
                             "line_total) VALUES ({}, 'Advice', 1, 100, 100)",
                             invoice));
    *item = query_int(db, "SELECT MAX(id) FROM invoice_line_items");
  }
  for (const auto& [bill, item] : {std::pair{books.x, &books.xi}, std::pair{books.y, &books.yi}}) {
    exec_sql(db, fmt::format("INSERT INTO bill_line_items (bill_id, account_id, description, quantity, unit_price, "
                             "line_total) VALUES ({}, {}, 'Paper', 1, 100, 100)",
                             bill, books.o));
    *item = query_int(db, "SELECT MAX(id) FROM bill_line_items");
  }
  const auto entry = [&](const char* number, const char* day) {
    exec_sql(db, fmt::format("INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('{}', '{}', 1)",
                             number, day));
    return query_int(db, "SELECT MAX(id) FROM journal_entries");
  };
  const auto line = [&](std::int64_t of, std::int64_t account, double debit, double credit) {
    exec_sql(db, fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                             "credit_amount) VALUES ({}, {}, {}, {})",
                             of, account, debit, credit));
    return query_int(db, "SELECT MAX(id) FROM journal_entry_lines");
  };
  books.e = entry("CM-1", "2024-03-01");
  books.l = line(books.e, books.g, 100, 0);
  books.m = line(books.e, books.o, 0, 100);
  books.f = entry("CM-2", "2024-05-01");
  books.n = line(books.f, books.g, 0, 25);
  exec_sql(db, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                           "statement_ending_balance) VALUES ({}, '2024-03-31', 100)",
                           books.k));
  books.r = query_int(db, "SELECT MAX(id) FROM bank_reconciliations");
  exec_sql(db, "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, "
               "total_gross_pay) VALUES ('CM-P', '2024-03-01', '2024-03-15', '2024-03-20', 'processed', 100)");
  books.p = query_int(db, "SELECT MAX(id) FROM pay_runs");
  return books;
}

struct Case {
  const char* what;
  std::vector<std::string> steps;
};

// Each case on a company of its own with the rows above, `ready` first; then each step, filled
// with the rows' ids, written by `write` (which checks what the write left).
void run_cases(const std::vector<Case>& cases, std::string_view name,
               const std::function<void(db::Database&)>& ready,
               const std::function<void(db::Database&, const std::string&)>& write) {
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = fresh_company(dir.path(), fmt::format("{}-{}.db", name, n++).c_str());
    ASSERT_TRUE(db);
    const Books books = make_books(*db);
    ready(*db);
    for (const auto& step : c.steps) {
      const std::string sql = books.fill(step);
      SCOPED_TRACE(sql);
      write(*db, sql);
    }
  }
}

// Writes on every table the cash-basis figures read, through every event and conflict clause.
const std::vector<Case>& cash_cases() {
  static const std::vector<Case> cases = {
      {"a payment made, moved to the other invoice and another day, then removed",
       {"INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({a}, '2024-03-04', 100)",
        "UPDATE payments SET invoice_id = {b}, payment_date = '2024-03-09'",
        "DELETE FROM payments"}},
      {"an invoice dated again, written over whole, its items changed, then removed with them",
       {"UPDATE invoices SET invoice_date = '2024-02-11' WHERE id = {a}",
        "UPDATE invoices SET notes = 'unwatched' WHERE id = {a}",
        "INSERT OR REPLACE INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, status, total) "
        "VALUES ({a}, 'CM-R', (SELECT customer_id FROM invoices WHERE id = {a}), '2024-02-01', '2024-02-28', 'sent', 80)",
        "UPDATE invoice_line_items SET invoice_id = {a} WHERE id = {bi}",
        "INSERT INTO invoice_line_items (invoice_id, description) VALUES ({b}, 'More')",
        "DELETE FROM invoices WHERE id = {a}"}},
      {"credits applied, moved, and removed; the credits themselves changed",
       {"INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) VALUES ({c}, {a}, 60, "
        "'2024-03-02')",
        "UPDATE customer_credit_applications SET invoice_id = {b}", "UPDATE customer_credits SET amount = 90",
        "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) VALUES ({v}, {x}, 50, "
        "'2024-03-07')",
        "UPDATE vendor_credit_applications SET bill_id = {y}, applied_date = '2024-03-08'",
        "UPDATE vendor_credits SET is_prepayment = 1", "DELETE FROM vendor_credit_applications",
        "DELETE FROM customer_credit_applications", "DELETE FROM customer_credits", "DELETE FROM vendor_credits"}},
      {"a bill paid, the payment moved, the bill dated again, an item moved, the bill removed",
       {"INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES ({x}, '2024-03-05', 98, 2)",
        "UPDATE bill_payments SET bill_id = {y}, payment_date = '2024-03-06'",
        "UPDATE bills SET bill_date = '2024-02-20', total = 120 WHERE id = {x}",
        "UPDATE bill_line_items SET bill_id = {y} WHERE id = {xi}", "DELETE FROM bill_payments",
        "DELETE FROM bills WHERE id = {y}"}},
      {"a pay run posted, paid again, voided by another entry, then removed",
       {"UPDATE pay_runs SET journal_entry_id = {e}", "UPDATE pay_runs SET pay_date = '2024-03-22', total_employer_taxes = 7",
        "UPDATE pay_runs SET void_journal_entry_id = {f}, status = 'voided'",
        "UPDATE pay_runs SET journal_entry_id = NULL", "DELETE FROM pay_runs"}},
      {"entries dated again, one reversing the other, lines moved and changed, an entry removed",
       {"UPDATE journal_entries SET entry_date = '2024-04-01' WHERE id = {e}",
        "UPDATE journal_entries SET reverses_entry_id = {e}, source_type = 'reversal' WHERE id = {f}",
        "UPDATE journal_entry_lines SET journal_entry_id = {f}, debit_amount = 80 WHERE id = {l}",
        "UPDATE journal_entry_lines SET location_id = NULL WHERE id = {m}",
        "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('CM-3', '2024-06-01', 1)",
        "DELETE FROM journal_entries WHERE id = {f}"}},
      {"the chart, its kinds, and a service and a product given other income accounts",
       {"UPDATE accounts SET name = 'Cash at bank' WHERE id = {g}",
        "INSERT INTO account_types (id, name, category, normal_balance) VALUES (990, 'Odd', 'asset', 'debit')",
        "UPDATE account_types SET name = 'Odder' WHERE id = 990", "DELETE FROM account_types WHERE id = 990",
        "UPDATE services SET income_account_id = {o} WHERE id = {s}",
        "UPDATE products SET income_account_id = {o} WHERE id = {t}", "DELETE FROM services WHERE id = {s}",
        "DELETE FROM products WHERE id = {t}"}},
      {"writes under an outer conflict clause: a payment written over whole, a duplicate ignored",
       {"INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({a}, '2024-03-04', 100)",
        "INSERT OR REPLACE INTO payments (id, invoice_id, payment_date, amount) VALUES ((SELECT MAX(id) FROM payments), "
        "{b}, '2024-03-05', 10)",
        "INSERT OR IGNORE INTO payments (id, invoice_id, payment_date, amount) VALUES ((SELECT MAX(id) FROM payments), "
        "{a}, '2024-03-06', 5)",
        "UPDATE OR REPLACE journal_entries SET entry_date = '2024-03-03' WHERE id = {e}"}},
      {"writes in a savepoint rolled back and a transaction rolled back, then committed",
       {"BEGIN; INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({a}, '2024-03-04', 100); "
        "SAVEPOINT inner_work; UPDATE invoices SET invoice_date = '2024-01-05' WHERE id = {b}; "
        "DELETE FROM pay_runs; ROLLBACK TO inner_work; RELEASE inner_work; COMMIT",
        "BEGIN; UPDATE bills SET bill_date = '2024-01-09'; ROLLBACK",
        "BEGIN; UPDATE bills SET bill_date = '2024-01-10'; COMMIT"}},
  };
  return cases;
}

// The marks as "kind key" texts, in order.
std::set<std::string> mark_set(db::Database& db, const std::string& sql) {
  std::set<std::string> out;
  for (const auto& row : query_rows(db, sql)) out.insert(fmt::format("{}", fmt::join(row, " ")));
  return out;
}

// The file's marks as the connection makes them: the file marks an entry added as such, where the
// connection marks the entry and its day (and its lines' writes, the entry again).
std::set<std::string> file_mark_set(db::Database& db) {
  const auto added = static_cast<std::int64_t>(db::CashMark::entry_added);
  return mark_set(db, fmt::format("SELECT kind, key FROM perf_cash_marks WHERE kind <> {0} "
                                  "UNION SELECT {1}, key FROM perf_cash_marks WHERE kind = {0} "
                                  "UNION SELECT {2}, je.entry_date FROM perf_cash_marks m "
                                  "JOIN journal_entries je ON je.id = m.key WHERE m.kind = {0}",
                                  added, static_cast<std::int64_t>(db::CashMark::entry),
                                  static_cast<std::int64_t>(db::CashMark::day)));
}

TEST(ConnectionMarks, EachWriteMarksOnTheConnectionWhatTheFilesOwnTriggersMark) {
  run_cases(cash_cases(), "cash", [](db::Database&) {}, [](db::Database& db, const std::string& sql) {
    const auto before = query_int(db, "SELECT COALESCE(MAX(seq), 0) FROM temp.cash_marks");
    {
      // Every mark before the step taken in, as a report would, so that the step's own stay.
      auto conn = db.lock();
      ASSERT_TRUE(db::release_cash_marks(conn, before).has_value());
    }
    exec_sql(db, "DELETE FROM perf_cash_marks");
    exec_sql(db, sql);
    const auto file = file_mark_set(db);
    const auto connection = mark_set(db, fmt::format("SELECT kind, key FROM temp.cash_marks WHERE seq > {}", before));
    EXPECT_EQ(fmt::format("{}", fmt::join(connection, ", ")), fmt::format("{}", fmt::join(file, ", ")));
  });
}

// Writes that move what a filtered register shows, each with the months ("YYYY-MM") it must mark
// past the newest mark before it: a month marked before and one never marked, two months by one
// row (an entry reversing another, a line or an entry moved), the months of several entries at
// once (a reconciliation's items), and writes an outer conflict clause governs. A month marked
// before the write and not marked again would leave a window on it showing what it showed.
struct MarksStep {
  const char* sql;
  const char* months;
};
struct MarksCase {
  const char* what;
  std::vector<MarksStep> steps;
};

TEST(ConnectionMarks, EachWriteMarksTheRegisterMonthsItTouchedPastTheNewestMark) {
  const std::vector<MarksCase> cases = {
      {"entries and lines written, moved, changed and removed",
       {{"INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
         "VALUES ({e}, {o}, 5, 0)",
         "2024-03"},
        {"INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('RM-1', '2024-07-09', 1)",
         "2024-07"},
        {"INSERT INTO journal_entries (entry_number, entry_date, is_posted, reverses_entry_id) "
         "VALUES ('RM-2', '2024-08-02', 1, {e})",
         "2024-03, 2024-08"},
        {"UPDATE journal_entry_lines SET journal_entry_id = {f} WHERE id = {m}", "2024-03, 2024-05"},
        {"UPDATE journal_entries SET entry_date = '2024-06-20' WHERE id = {f}", "2024-05, 2024-06"},
        {"UPDATE journal_entries SET is_posted = 0 WHERE id = {f}", ""},
        {"DELETE FROM journal_entry_lines WHERE id = {n}", "2024-06"},
        {"DELETE FROM journal_entries WHERE entry_number = 'RM-1'", "2024-07"}}},
      {"writes under an outer conflict clause",
       {{"INSERT OR IGNORE INTO journal_entries (id, entry_number, entry_date, is_posted) "
         "VALUES ({f}, 'RM-3', '2024-09-01', 1)",
         ""},
        {"UPDATE OR REPLACE journal_entries SET entry_date = '2024-10-03' WHERE id = {f}", "2024-05, 2024-10"},
        {"UPDATE OR FAIL journal_entry_lines SET debit_amount = 90 WHERE id = {l}", "2024-03"},
        {"INSERT OR ROLLBACK INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
         "VALUES ({f}, {o}, 0, 1)",
         "2024-10"}}},
      {"a check's details, a line cleared, its reconciliation finished and removed",
       {{"INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, check_number) "
         "VALUES ({e}, {k}, 'check', '101')",
         "2024-03"},
        {"INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) VALUES ({r}, {l})",
         "2024-03"},
        {"INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) VALUES ({r}, {n})",
         "2024-05"},
        {"UPDATE bank_reconciliations SET status = 'completed' WHERE id = {r}", "2024-03, 2024-05"},
        {"DELETE FROM bank_reconciliations WHERE id = {r}", "2024-03, 2024-05"}}},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = fresh_company(dir.path(), fmt::format("marks-{}.db", n++).c_str());
    ASSERT_TRUE(db);
    const Books books = make_books(*db);
    for (const auto& step : c.steps) {
      const std::string sql = books.fill(step.sql);
      SCOPED_TRACE(sql);
      std::int64_t before = 0;
      {
        auto conn = db->lock();
        auto seen = db::standing_register_marks(conn);
        ASSERT_TRUE(seen.has_value() && seen->has_value()) << "the marks stand";
        before = (*seen)->last;
      }
      exec_sql(*db, sql);
      auto conn = db->lock();
      auto months = db::months_marked_after(conn, before);
      ASSERT_TRUE(months.has_value());
      EXPECT_EQ(fmt::format("{}", fmt::join(*months, ", ")), step.months);
    }
  }
}

// What the stamps and the count of writes must say after each step: `stamps_match_lines` reads
// every line, entry and item afresh.
void expect_stamps_stand(db::Database& db) {
  auto c = db.lock();
  auto stand = db::kept::stamps_match_lines(c);
  ASSERT_TRUE(stand.has_value()) << stand.error().to_string();
  EXPECT_TRUE(*stand) << "the stamps differ from the lines";
  EXPECT_EQ(query_int(db, "SELECT writes - covered FROM perf_line_writes WHERE id = 1"), 0)
      << "writes the connection's triggers did not cover";
}

TEST(ConnectionMarks, TheStampsStandForTheLinesAfterEveryWrite) {
  const std::vector<Case> cases = {
      {"lines written, moved, changed in every stamped column, then removed",
       {"INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES ({f}, {o}, "
        "25, 0)",
        "UPDATE journal_entry_lines SET journal_entry_id = {f} WHERE id = {l}",
        "UPDATE journal_entry_lines SET account_id = {o}, debit_amount = 60, credit_amount = 1 WHERE id = {m}",
        "UPDATE journal_entry_lines SET class_id = NULL, location_id = NULL",
        "UPDATE journal_entry_lines SET id = id + 1000 WHERE id = {n}", "DELETE FROM journal_entry_lines WHERE id = {m}"}},
      {"entries written, dated again, given a source, a customer and a vendor, then removed with their lines",
       {"INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('CM-3', '2024-06-01', 1)",
        "UPDATE journal_entries SET entry_date = '2024-04-01' WHERE id = {e}",
        "UPDATE journal_entries SET source_type = 'invoice', source_id = {a}, customer_id = (SELECT MAX(id) FROM "
        "customers) WHERE id = {e}",
        "UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors) WHERE id = {f}",
        "UPDATE journal_entries SET description = 'unstamped'", "DELETE FROM journal_entries WHERE id = {e}"}},
      {"a line cleared, moved to another line and reconciliation, then uncleared with its reconciliation",
       {"INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) VALUES ({r}, {l})",
        "UPDATE bank_reconciliation_items SET journal_entry_line_id = {n}",
        "INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance) VALUES ({k}, "
        "'2024-04-30', 0); UPDATE bank_reconciliation_items SET reconciliation_id = (SELECT MAX(id) FROM "
        "bank_reconciliations)",
        "DELETE FROM bank_reconciliations"}},
      {"writes under an outer conflict clause, and rolled back",
       {"INSERT OR IGNORE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES ({l}, {e}, {g}, 1, 0)",
        "UPDATE OR REPLACE journal_entries SET entry_date = '2024-03-02' WHERE id = {e}",
        "BEGIN; DELETE FROM journal_entries WHERE id = {f}; SAVEPOINT inner_work; "
        "UPDATE journal_entry_lines SET debit_amount = 5; ROLLBACK TO inner_work; RELEASE inner_work; COMMIT",
        "BEGIN; INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) VALUES ({r}, {m}); "
        "ROLLBACK"}},
  };
  run_cases(cases, "stamp", expect_stamps_stand, [](db::Database& db, const std::string& sql) {
    exec_sql(db, sql);
    expect_stamps_stand(db);
  });
}

// The totals by name the connection keeps, against the same made again from the lines in a
// savepoint undone after.
std::string party_differences(db::Database& db) {
  constexpr std::string_view kTables[] = {"perf_party_days", "perf_party_months"};
  auto c = db.lock();
  std::vector<TextRows> kept;
  // A name's rows moved to nothing stay, as rows of nothing the lines do not give.
  const auto rows = [&](std::string_view table) {
    return query_rows(db, fmt::format("SELECT * FROM {} WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0 "
                                      "ORDER BY 1, 2, 3, 4",
                                      table));
  };
  for (const auto table : kTables) kept.push_back(rows(table));
  exec_sql(db, "SAVEPOINT fresh_totals");
  EXPECT_TRUE(db::rebuild_month_balances(c).has_value());
  std::string out;
  for (std::size_t i = 0; i < std::size(kTables); ++i) {
    const auto fresh = rows(kTables[i]);
    if (fresh != kept[i])
      out += fmt::format("{} kept:\n{}\nfresh:\n{}\n", kTables[i], fmt::join(kept[i], "\n"), fmt::join(fresh, "\n"));
  }
  exec_sql(db, "ROLLBACK TO fresh_totals; RELEASE fresh_totals");
  return out;
}

TEST(ConnectionMarks, AnEntryGivenOtherNamesOrADateMovesItsLinesTotalsByName) {
  const std::vector<Case> cases = {
      {"an entry dated again within its month, into another month, then back",
       {"UPDATE journal_entries SET entry_date = '2024-03-09' WHERE id = {e}",
        "UPDATE journal_entries SET entry_date = '2024-07-01' WHERE id = {e}",
        "UPDATE journal_entries SET entry_date = '2024-03-01' WHERE id = {e}"}},
      {"an entry given a source, a customer, a vendor, then none, with an empty source counted as none",
       {"UPDATE journal_entries SET source_type = 'invoice', customer_id = (SELECT MAX(id) FROM customers) WHERE id = {e}",
        "UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors), source_type = '' WHERE id = {f}",
        "UPDATE journal_entries SET source_type = NULL, customer_id = NULL, vendor_id = NULL"}},
      {"names written again unchanged, under an outer conflict clause, and rolled back",
       {"UPDATE journal_entries SET source_type = source_type, entry_date = entry_date",
        "UPDATE OR IGNORE journal_entries SET entry_date = '2024-04-04' WHERE id = {f}",
        "BEGIN; UPDATE journal_entries SET entry_date = '2025-01-01'; SAVEPOINT inner_work; "
        "UPDATE journal_entries SET customer_id = (SELECT MAX(id) FROM customers); ROLLBACK TO inner_work; "
        "RELEASE inner_work; COMMIT",
        "BEGIN; UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors); ROLLBACK"}},
  };
  run_cases(
      cases, "party",
      [](db::Database& db) {
        {
          // The lines were written past the posting that keeps their totals: made again once here.
          auto conn = db.lock();
          auto tx = db::Transaction::begin(conn);
          ASSERT_TRUE(tx);
          ASSERT_TRUE(db::rebuild_month_balances(conn).has_value());
          ASSERT_TRUE(tx->commit());
        }
        ASSERT_EQ(party_differences(db), "");
      },
      [](db::Database& db, const std::string& sql) {
        exec_sql(db, sql);
        EXPECT_EQ(party_differences(db), "");
      });
}

}  // namespace
}  // namespace velquorn::test

namespace velquorn::test {
namespace {

// The rows `kept` holds that `fresh` does not give, and the other way; empty when they agree.
std::string rows_apart(db::Database& db, const std::string& kept, const std::string& fresh) {
  std::string out;
  for (const auto& [a, b, what] : {std::tuple{kept, fresh, "kept, not fresh"}, std::tuple{fresh, kept, "fresh, not kept"}})
    for (const auto& row : query_rows(db, fmt::format("{} EXCEPT {}", a, b)))
      out += fmt::format("{}: {}\n", what, fmt::join(row, " "));
  return out;
}

// The worksheet days as the lines give them now, against those kept; empty when they agree.
std::string worksheet_differences(db::Database& db) {
  return rows_apart(db,
                    "SELECT account_id, day, reconciliation_id, lines, deposit_cents, payment_cents FROM "
                    "perf_worksheet_days WHERE lines != 0 OR deposit_cents != 0 OR payment_cents != 0",
                    VQ_WORKSHEET_DAYS("", "true"));
}

// One line of a posted entry: on the bank's ledger account ('g') or the other ('o'), with a class
// and a location (0 for none, else the n-th made).
struct PostedLine {
  char account;
  double debit, credit;
  int class_n = 0, location_n = 0;
};
struct PostingCase {
  const char* what;
  std::vector<std::vector<PostedLine>> entries;  // posted one after another, each on its own day
  bool cleared_first = false;  // a line of the books' first entry cleared in the reconciliation first
};

// Entries posted by the ledger's own command, each of its lines written by one statement of the
// posting: after every entry the stamps and the count of writes stand for the lines, the worksheet
// days are what the lines give, the connection's cash marks are those the file's own triggers
// made, and the marks every reader had taken in before it are let go (the newest kept).
TEST(ConnectionMarks, EntriesPostedByTheLedgerKeepTheStampsTheWorksheetDaysAndTheMarks) {
  const std::vector<PostingCase> cases = {
      {"one entry of two lines", {{{'g', 40, 0}, {'o', 0, 40}}}},
      {"entries one after another on the same accounts and days",
       {{{'g', 10, 0}, {'o', 0, 10}}, {{'g', 0, 7.5}, {'o', 7.5, 0}}, {{'o', 1.01, 0}, {'g', 0, 1.01}}}},
      {"many lines on both accounts, under classes and locations, some on the same key",
       {{{'g', 12.34, 0, 1, 0},
         {'g', 0.66, 0, 1, 0},
         {'g', 7, 0, 0, 1},
         {'o', 0, 10, 2, 1},
         {'o', 0, 10, 2, 2},
         {'g', 0.5, 0},
         {'o', 0, 0.5}}}},
      {"lines that net to nothing on their account", {{{'g', 25, 0}, {'g', 0, 25}, {'o', 3, 0}, {'o', 0, 3}}}},
      {"after a line of the bank was cleared", {{{'g', 5, 0}, {'o', 0, 5}}, {{'o', 9, 0}, {'g', 0, 9}}}, true},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = fresh_company(dir.path(), fmt::format("posted-{}.db", n++).c_str());
    ASSERT_TRUE(db);
    const Books books = make_books(*db);
    exec_sql(*db, "INSERT INTO classes (name) VALUES ('East'), ('West'); "
                  "INSERT INTO locations (name) VALUES ('Shop'), ('Yard')");
    const auto nth = [&](const char* table, int k) -> std::optional<std::int64_t> {
      if (k == 0) return std::nullopt;
      return query_int(*db, fmt::format("SELECT id FROM {} ORDER BY id LIMIT 1 OFFSET {}", table, k - 1));
    };
    if (c.cleared_first)
      exec_sql(*db, books.fill("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                               "VALUES ({r}, {l})"));
    int day = 0;
    for (const auto& lines : c.entries) {
      const auto before = query_int(*db, "SELECT COALESCE(MAX(seq), 0) FROM temp.cash_marks");
      {
        auto conn = db->lock();
        ASSERT_TRUE(db::release_cash_marks(conn, before).has_value());
      }
      exec_sql(*db, "DELETE FROM perf_cash_marks");
      models::JournalEntry e;
      e.entry_number = fmt::format("PL-{}-{}", n, ++day);
      e.entry_date = fmt::format("2024-03-{:02}", day);
      e.is_posted = true;
      for (const auto& l : lines) {
        models::JournalEntryLine line;
        line.account_id = l.account == 'g' ? books.g : books.o;
        line.debit_amount = l.debit;
        line.credit_amount = l.credit;
        line.line_order = static_cast<std::int32_t>(e.lines.size() + 1);
        line.class_id = nth("classes", l.class_n);
        line.location_id = nth("locations", l.location_n);
        e.lines.push_back(line);
      }
      auto posted = journal_entry_service::create_journal_entry(*db, e);
      ASSERT_TRUE(posted) << posted.error().to_string();
      SCOPED_TRACE(e.entry_number);
      expect_stamps_stand(*db);
      EXPECT_EQ(worksheet_differences(*db), "");
      const auto file = file_mark_set(*db);
      const auto connection =
          mark_set(*db, fmt::format("SELECT kind, key FROM temp.cash_marks WHERE seq > {}", before));
      EXPECT_EQ(fmt::format("{}", fmt::join(connection, ", ")), fmt::format("{}", fmt::join(file, ", ")));
      EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM temp.cash_marks WHERE seq <= {}", before)), 0)
          << "marks every reader had taken in were kept";
    }
  }
}


// The days by account as the lines give them now, against those kept; empty when they agree.
std::string account_day_differences(db::Database& db) {
  return rows_apart(db,
                    "SELECT day, account_id, lines, debit_cents, credit_cents FROM perf_account_day_lines "
                    "WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0",
                    "SELECT je.entry_date, jel.account_id, COUNT(*), SUM(vq_cents(jel.debit_amount)), "
                    "SUM(vq_cents(jel.credit_amount)) FROM journal_entry_lines jel JOIN journal_entries je "
                    "ON je.id = jel.journal_entry_id GROUP BY 1, 2");
}

// A build of the program that keeps the worksheet days' copy of the marks in the worksheet stamp
// (or no worksheet days at all) shares the file and writes to it, with a connection of its own.
// Whatever it leaves, the next opening makes the worksheet days good again, and this program's
// writes afterwards keep the lines' stamp's worksheet pair with its first. Such a build's file
// also has its days by account without their line counts, which the opening drops.
TEST(ConnectionMarks, TheWorksheetDaysStandAfterABuildThatKeepsTheirMarksApartWrote) {
  struct EarlierCase {
    const char* what;
    std::string sql;
  };
  const std::vector<EarlierCase> cases = {
      {"its file: its stamp without the worksheet pair, its days by account, and kept rows behind the lines",
       "CREATE TABLE earlier_stamp AS SELECT id, lines, line_marks, entries, entry_marks, day_line_marks, "
       "day_entry_marks, party_line_marks, party_entry_marks FROM perf_lines_stamp; DROP TABLE perf_lines_stamp; "
       "ALTER TABLE earlier_stamp RENAME TO perf_lines_stamp; UPDATE perf_worksheet_days SET lines = lines + 1; "
       "CREATE TABLE perf_account_days (day TEXT NOT NULL, account_id INTEGER NOT NULL, debit_cents INTEGER NOT "
       "NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (day, account_id)) WITHOUT ROWID; "
       "INSERT INTO perf_account_days SELECT day, account_id, debit_cents, credit_cents FROM perf_account_day_lines; "
       "UPDATE perf_account_day_lines SET debit_cents = debit_cents + 1"},
      {"a line of the bank it wrote, moving the stamp's other pairs but keeping no worksheet days",
       "CREATE TEMP TRIGGER earlier_line AFTER INSERT ON main.journal_entry_lines BEGIN UPDATE perf_lines_stamp "
       "SET lines = lines + 1, line_marks = line_marks + vq_mark(NEW.id, NEW.journal_entry_id, NEW.account_id, "
       "NEW.debit_amount, NEW.credit_amount, NEW.class_id, NEW.location_id), day_line_marks = day_line_marks + "
       "vq_mark(NEW.id, NEW.journal_entry_id, NEW.account_id, NEW.debit_amount, NEW.credit_amount, NEW.class_id, "
       "NEW.location_id), party_line_marks = party_line_marks + vq_mark(NEW.id, NEW.journal_entry_id, "
       "NEW.account_id, NEW.debit_amount, NEW.credit_amount, NEW.class_id, NEW.location_id) WHERE id = 1; END; "
       "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
       "VALUES ({e}, {g}, 7, 0)"},
      {"its row of the stamp written anew with the pairs it knows, beside worksheet days it let fall behind",
       "INSERT OR REPLACE INTO perf_lines_stamp (id, lines, line_marks, entries, entry_marks, day_line_marks, "
       "day_entry_marks, party_line_marks, party_entry_marks) SELECT id, lines, line_marks, entries, entry_marks, "
       "day_line_marks, day_entry_marks, party_line_marks, party_entry_marks FROM perf_lines_stamp; "
       "DELETE FROM perf_worksheet_days"},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = fresh_company(dir.path(), fmt::format("earlier-{}.db", n++).c_str());
    ASSERT_TRUE(db);
    const Books books = make_books(*db);
    exec_sql(*db, books.fill("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                             "VALUES ({r}, {l})"));
    ASSERT_EQ(worksheet_differences(*db), "");
    const auto path = db->path();
    db.reset();
    {
      sqlite3* bare = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      ASSERT_EQ(db::register_cents_function(bare), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(bare, books.fill(c.sql).c_str(), nullptr, nullptr, &error), SQLITE_OK)
          << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(bare);
    }
    auto opened = db::Database::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    db = std::move(*opened);
    EXPECT_EQ(worksheet_differences(*db), "");
    expect_stamps_stand(*db);
    EXPECT_EQ(account_day_differences(*db), "");
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'perf_account_days'"), 0);
    models::JournalEntry e;
    e.entry_number = "EW-1";
    e.entry_date = "2024-03-09";
    e.is_posted = true;
    for (const auto& [account, debit, credit] : {std::tuple{books.g, 3.25, 0.0}, std::tuple{books.o, 0.0, 3.25}}) {
      models::JournalEntryLine line;
      line.account_id = account;
      line.debit_amount = debit;
      line.credit_amount = credit;
      line.line_order = static_cast<std::int32_t>(e.lines.size() + 1);
      e.lines.push_back(line);
    }
    auto posted = journal_entry_service::create_journal_entry(*db, e);
    ASSERT_TRUE(posted) << posted.error().to_string();
    EXPECT_EQ(worksheet_differences(*db), "");
    expect_stamps_stand(*db);
    EXPECT_EQ(account_day_differences(*db), "");
    EXPECT_EQ(query_int(*db, "SELECT worksheet_line_marks = line_marks AND worksheet_entry_marks = entry_marks "
                             "FROM perf_lines_stamp"),
              1);
  }
}

}  // namespace
}  // namespace velquorn::test
