// The figures the company connection keeps with its own triggers (the settled dates of documents,
// the worksheet days and the register payees) against what the rows give afresh, after writes
// made straight on the connection's handle as another part of the program or a statement outside
// the wrapper would: a document written over whole and a write an outer OR IGNORE drops (a
// conflict clause every trigger under it inherits), writes undone by a rollback or a savepoint's,
// rows removed by a cascade.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/database.h"
#include "db/kept_totals.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/register_payees.h"
#include "db/settled_documents.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// The worksheet days as the lines give them now, in the kept table's columns.
constexpr std::string_view kFreshWorksheetDays = VQ_WORKSHEET_DAYS("", "true");
constexpr std::string_view kKeptWorksheetDays =
    "SELECT account_id, day, reconciliation_id, lines, deposit_cents, payment_cents FROM perf_worksheet_days "
    "WHERE lines != 0 OR deposit_cents != 0 OR payment_cents != 0";

// Runs SQL on the connection's own handle, past the wrapper and its statement cache.
void raw_exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  char* err = nullptr;
  const int rc = sqlite3_exec(c.raw(), sql.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << sql;
  sqlite3_free(err);
}

// The register payees kept against the same rows made again from the books, in a savepoint
// undone after, and against the plain form of the rows the books checks read; and whether the
// connection finds its own triggers keeping them.
std::string payee_differences(db::Database& db) {
  constexpr std::string_view kRows = "SELECT * FROM perf_register_payees ORDER BY line_id";
  // One hold of the connection for the savepoint's whole life.
  auto c = db.lock();
  if (!db::register_payees_kept(c)) return "perf_register_payees: not kept\n";
  const auto* table = db::program_kept_tables().find("perf_register_payees");
  if (!table) return "perf_register_payees: not a kept table\n";
  auto faults = db::kept_table_faults(c, *table);
  if (!faults) return "perf_register_payees: " + faults.error().message + "\n";
  if (*faults != 0) return fmt::format("perf_register_payees: {} rows unlike their plain form\n", *faults);
  const TextRows kept = query_rows(db, kRows);
  raw_exec(db, "SAVEPOINT fresh_payees");
  EXPECT_TRUE(db::rebuild_register_payees(c).has_value());
  const TextRows fresh = query_rows(db, kRows);
  raw_exec(db, "ROLLBACK TO fresh_payees; RELEASE fresh_payees");
  if (kept == fresh) return "";
  return fmt::format("perf_register_payees kept:\n{}\nfresh:\n{}\n", fmt::join(kept, "\n"), fmt::join(fresh, "\n"));
}

// Every row the kept tables hold that the rows do not give afresh, and every one they give that
// is not kept; empty when none.
std::string differences(db::Database& db) {
  std::string out = payee_differences(db);
  const std::tuple<std::string_view, std::string, std::string> kinds[] = {
      {"perf_invoice_settled", fmt::format("SELECT {} FROM perf_invoice_settled", db::kSettledColumns),
       std::string(db::kFreshSettledInvoices)},
      {"perf_bill_settled", fmt::format("SELECT {} FROM perf_bill_settled", db::kSettledColumns),
       std::string(db::kFreshSettledBills)},
      {"perf_worksheet_days", std::string(kKeptWorksheetDays), std::string(kFreshWorksheetDays)},
  };
  for (const auto& [name, kept, fresh] : kinds)
    for (const auto& [a, b, what] : {std::tuple{kept, fresh, "kept, not fresh"}, std::tuple{fresh, kept, "fresh, not kept"}})
      for (const auto& row : query_rows(db, fmt::format("{} EXCEPT {}", a, b)))
        out += fmt::format("{} {}: {}\n", name, what, fmt::join(row, " "));
  return out;
}

TEST(ConnectionTriggers, WritesOnTheHandleKeepWhatTheRowsGiveAfresh) {
  // {a}, {b}: invoices of 100; {x}, {y}: bills of 100; {c}, {v}: a customer's and a vendor's
  // credit; {e}, {f}: entries of 2024-03-01 and 2024-05-01, {l}, {m} the first's lines (100 into
  // the bank, 100 out of another account), {n} the second's; {r}, {s}: two reconciliations; {k}
  // the bank account, {g} its ledger account, {o} the other account, {p} a third.
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    // Held against the payees alone: a line written over under OR REPLACE fires no delete
    // trigger, which the worksheet days' triggers hang on (the file's stamps have the next
    // opening make them again).
    bool payees_alone = false;
  };
  const std::string pay_a = "INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({a}, '2024-03-04', 100)";
  const std::string last_payment = "(SELECT MAX(id) FROM payments)";
  const std::string clear_l = "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                              "VALUES ({r}, {l})";
  const std::vector<Case> cases = {
      {"a credit applied in full, then moved to the other invoice",
       {"INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) VALUES ({c}, {a}, 100, "
        "'2024-03-02')",
        "UPDATE customer_credit_applications SET invoice_id = {b}"}},
      {"a bill paid with a discount, the payment moved to the other bill, a vendor credit applied and raised",
       {"INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES ({x}, '2024-03-05', 98, 2)",
        "UPDATE bill_payments SET bill_id = {y}",
        "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) VALUES ({v}, {x}, 50, "
        "'2024-03-07')",
        "UPDATE vendor_credit_applications SET amount = 100"}},
      {"an invoice written over whole, then a payment's insert ignored as a duplicate",
       {pay_a,
        "INSERT OR REPLACE INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, status, total) "
        "VALUES ({a}, 'CT-R', (SELECT customer_id FROM invoices WHERE id = {a}), '2024-02-01', '2024-02-28', 'sent', "
        "80)",
        "INSERT OR IGNORE INTO payments (id, invoice_id, payment_date, amount) VALUES (" + last_payment +
            ", {a}, '2024-03-30', 5)"}},
      {"payments in a savepoint rolled back, then others committed",
       {"BEGIN; " + pay_a + "; SAVEPOINT inner_work; " + pay_a +
            "; UPDATE invoices SET total = 250 WHERE id = {a}; ROLLBACK TO inner_work; RELEASE inner_work; COMMIT",
        "BEGIN; INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({b}, '2024-03-05', 100); ROLLBACK",
        "BEGIN; INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({b}, '2024-03-06', 100); COMMIT"}},
      {"a line cleared, moved to another reconciliation, its amount changed, then uncleared",
       {clear_l, "UPDATE bank_reconciliation_items SET reconciliation_id = {s}",
        "UPDATE journal_entry_lines SET debit_amount = 80 WHERE id = {l}",
        "UPDATE journal_entry_lines SET account_id = (SELECT account_id FROM journal_entry_lines WHERE id = {m}) "
        "WHERE id = {l}",
        "DELETE FROM bank_reconciliation_items"}},
      {"a clearing moved onto the entry's other line, then onto a line of another entry",
       {clear_l, "UPDATE bank_reconciliation_items SET journal_entry_line_id = {m}",
        "UPDATE bank_reconciliation_items SET journal_entry_line_id = {n}"}},
      {"an entry given another date, a line moved to the other entry, the entry removed with its lines",
       {clear_l, "UPDATE journal_entries SET entry_date = '2024-04-01' WHERE id = {e}",
        "UPDATE journal_entry_lines SET journal_entry_id = {f} WHERE id = {m}",
        "DELETE FROM journal_entries WHERE id = {e}"}},
      {"a reconciliation removed with the lines it cleared, in a savepoint rolled back, then committed",
       {clear_l, "BEGIN; SAVEPOINT inner_work; DELETE FROM bank_reconciliations WHERE id = {r}; ROLLBACK TO inner_work; "
                 "RELEASE inner_work; COMMIT",
        "DELETE FROM bank_reconciliations WHERE id = {r}"}},
      // The register payees, through each way their rows are picked: by entry (written over
      // whole under an outer OR REPLACE, a change an outer OR IGNORE lets through), by the two
      // entries of a line moved, by each payment document, by each party, by ledger account.
      {"a register entry's details written, written over whole, edited, then gone; a line moved to the other entry",
       {"UPDATE journal_entries SET source_type = 'bank_register' WHERE id = {e}",
        "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee) VALUES ({e}, {k}, "
        "'check', 'Maple Row')",
        "INSERT OR REPLACE INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, memo) "
        "VALUES ({e}, {k}, 'deposit', 'Oak Lane', 'rent')",
        "UPDATE OR IGNORE bank_register_details SET payee = 'Pine Hill'",
        "UPDATE journal_entry_lines SET journal_entry_id = {f} WHERE id = {l}",
        "DELETE FROM bank_register_details"}},
      {"entries standing for each payment document, the documents' numbers changed, then removed",
       {"INSERT INTO bill_payments (bill_id, payment_date, amount, reference_number) VALUES ({x}, '2024-03-05', 100, "
        "'BP-1')",
        "UPDATE journal_entries SET source_type = 'bill_payment', source_id = (SELECT MAX(id) FROM bill_payments) "
        "WHERE id = {e}",
        "UPDATE OR REPLACE bill_payments SET reference_number = 'BP-2'",
        "INSERT INTO payments (invoice_id, payment_date, amount, reference_number) VALUES ({a}, '2024-03-04', 100, "
        "'P-1')",
        "UPDATE journal_entries SET source_type = 'payment', source_id = (SELECT MAX(id) FROM payments) WHERE id = {f}",
        "BEGIN; UPDATE payments SET reference_number = 'P-2'; ROLLBACK",
        "UPDATE payments SET reference_number = 'P-3'",
        "INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, check_number) VALUES ('VP-1', "
        "(SELECT MAX(id) FROM vendors), '2024-03-06', 10, '501')",
        "UPDATE journal_entries SET source_type = 'vendor_payment', source_id = (SELECT MAX(id) FROM vendor_payments) "
        "WHERE id = {e}",
        "UPDATE vendor_payments SET check_number = '502'",
        "DELETE FROM vendor_payments", "DELETE FROM payments", "DELETE FROM bill_payments"}},
      {"the entries' vendor and customer renamed, another vendor named, the bank account moved off its ledger account "
       "and back",
       {"UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors) WHERE id = {e}",
        "UPDATE OR REPLACE vendors SET company_name = 'Cedar Wholesale'",
        "UPDATE journal_entries SET customer_id = (SELECT MAX(id) FROM customers) WHERE id = {f}",
        "UPDATE customers SET company_name = 'Dogwood Farms'",
        "INSERT INTO vendors (company_name) VALUES ('Elm Goods')",
        "UPDATE bank_accounts SET ledger_account_id = {o} WHERE id = {k}",
        "UPDATE bank_accounts SET ledger_account_id = {g} WHERE id = {k}"}},
      // What the rows skip: a write of a line on no register's account moves only the category,
      // and the words only where it makes or leaves a split; an update leaving every text the
      // rows read as it was remakes nothing.
      {"lines on no register's account added, edited, moved between entries and taken from a register entry",
       {"UPDATE journal_entries SET source_type = 'bank_register' WHERE id = {e}",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES ({e}, {o}, 0, 30, 3)",
        "UPDATE journal_entry_lines SET description = 'text alone' WHERE id = {m}",
        "UPDATE journal_entry_lines SET credit_amount = 20 WHERE id = {m}",
        "UPDATE journal_entry_lines SET journal_entry_id = {f} WHERE id = (SELECT MAX(id) FROM journal_entry_lines)",
        "UPDATE journal_entry_lines SET account_id = {p} WHERE id = {m}",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES ({e}, {p}, 0, 5, 0), ({e}, {o}, 0, 5, 0)",
        "UPDATE journal_entry_lines SET line_order = 9 WHERE id = {m}",
        "DELETE FROM journal_entry_lines WHERE id = {m}",
        "DELETE FROM journal_entry_lines WHERE journal_entry_id = {e} AND account_id = {p}"}},
      {"a register entry's memo and number changed, its check printed, its details moved to the other entry",
       {"UPDATE journal_entries SET source_type = 'bank_register' WHERE id IN ({e}, {f})",
        "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, memo, check_number) "
        "VALUES ({e}, {k}, 'check', 'Maple Row', 'rent', '101')",
        "UPDATE bank_register_details SET memo = 'rent and water'",
        "UPDATE bank_register_details SET to_print = 1, printed_at = '2024-03-02', payee_address = '1 Elm St'",
        "UPDATE bank_register_details SET check_number = '102', memo = memo",
        "UPDATE bank_register_details SET journal_entry_id = {f}"}},
      {"an account renamed, a party and a bank account edited in what the rows do not read, then in what they do",
       {"UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors) WHERE id = {e}",
        "UPDATE accounts SET name = 'Renamed supplies' WHERE id = {o}",
        "UPDATE vendors SET company_name = company_name, id = id",
        "UPDATE vendors SET company_name = 'Birch Goods'",
        "UPDATE bank_accounts SET name = 'Checking two', ledger_account_id = ledger_account_id",
        "UPDATE bank_accounts SET ledger_account_id = {o}"}},
      // What a line's row reads of its entry's other lines: how many lie on its own account (two
      // give each its own text), how many on others (a register entry's split, and none), and
      // which of them is its category (the largest, ties by line order then id, a side left NULL
      // counting below any amount); each through lines written in either order, the bank's last.
      {"a register entry's lines made a split of equal lines, a second bank line on the account, then cut back",
       {"UPDATE journal_entries SET source_type = 'bank_register' WHERE id = {e}",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) VALUES ({e}, {p}, 'second category', 0, 50, 2), ({e}, {o}, 'third category', 0, 50, 2)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) VALUES ({e}, {g}, 'Paycheck #4 \u2014 own text', 0, 5, 1)",
        "DELETE FROM journal_entry_lines WHERE journal_entry_id = {e} AND account_id = {p}",
        "DELETE FROM journal_entry_lines WHERE journal_entry_id = {e} AND account_id = {o}",
        "DELETE FROM journal_entry_lines WHERE journal_entry_id = {e} AND description IS NOT NULL"}},
      {"an entry of other lines written before its bank lines, its category picked among lines of one size",
       {"INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) VALUES ('CT-3', "
        "'2024-06-01', 'Several lines', 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES ((SELECT MAX(id) FROM journal_entries), {p}, NULL, 30, 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES ((SELECT MAX(id) FROM journal_entries), {o}, 0, 30, 4), ((SELECT MAX(id) FROM journal_entries), "
        "(SELECT MAX(id) FROM accounts WHERE id NOT IN ({g}, {o}, {p})), 0, 30, 3)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) VALUES ((SELECT MAX(id) FROM journal_entries), {g}, 'first bank line', 60, 0, 1)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) VALUES ((SELECT MAX(id) FROM journal_entries), {g}, 'second bank line', 30, 0, 2)",
        "UPDATE journal_entry_lines SET line_order = 5 WHERE journal_entry_id = (SELECT MAX(id) FROM "
        "journal_entries) AND line_order = 3",
        "DELETE FROM journal_entry_lines WHERE journal_entry_id = (SELECT MAX(id) FROM journal_entries) AND "
        "account_id = {o}"}},
      {"a payment document written before the entry standing for it, a vendor before the entry naming it, a second "
       "bank account taken up on a ledger account with lines",
       {"INSERT INTO payments (invoice_id, payment_date, amount, reference_number) VALUES ({a}, '2024-03-04', 100, "
        "'P-7')",
        "UPDATE journal_entries SET source_type = 'payment', source_id = (SELECT MAX(id) FROM payments) WHERE id = {f}",
        "UPDATE payments SET reference_number = 'P-8'",
        "INSERT INTO vendors (company_name) VALUES ('Fir Supply')",
        "UPDATE journal_entries SET vendor_id = (SELECT MAX(id) FROM vendors) WHERE id = {e}",
        "UPDATE vendors SET company_name = 'Fir and Spruce' WHERE id = (SELECT MAX(id) FROM vendors)",
        "INSERT INTO bank_accounts (name, account_type, ledger_account_id, current_balance) VALUES ('Second', "
        "'savings', {o}, 0)",
        "DELETE FROM bank_accounts WHERE name = 'Second'"}},
      // A line written is moved from its own values: on an id a clearing still names (left by a
      // removal with the foreign keys off), of either sign, of nothing, without a debit, and of
      // an amount past the cents.
      {"a cleared line removed past its clearing, a line written on its id, then lines of every kind of amount",
       {"INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) VALUES ({r}, {n})",
        "PRAGMA foreign_keys = OFF; DELETE FROM journal_entry_lines WHERE id = {n}; PRAGMA foreign_keys = ON",
        "INSERT INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES ({n}, {f}, {g}, 0, 40)",
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES "
        "({f}, {g}, 12.5, 0), ({f}, {g}, 0, 7.25), ({f}, {g}, 0, 0), ({f}, {o}, NULL, 3), ({f}, {o}, 1e300, 0)"}},
      {"lines written over under OR REPLACE, in a savepoint rolled back, then committed",
       {"BEGIN; SAVEPOINT inner_work; INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
        "credit_amount) VALUES ({e}, {o}, 0, 5); UPDATE journal_entry_lines SET credit_amount = 1 WHERE id = {m}; "
        "ROLLBACK TO inner_work; RELEASE inner_work; COMMIT",
        "INSERT OR REPLACE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES ({m}, {e}, {p}, 0, 60)",
        "INSERT OR REPLACE INTO journal_entry_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES ({n}, {e}, {g}, 0, 25)"},
       true},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = fresh_company(dir.path(), fmt::format("case-{}.db", n++).c_str());
    ASSERT_TRUE(db);
    exec_sql(*db,
             "INSERT INTO customers (company_name) VALUES ('Alder Supply'); "
             "INSERT INTO vendors (company_name) VALUES ('Birch Wholesale'); "
             "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total) VALUES "
             "('CT-A', (SELECT MAX(id) FROM customers), '2024-03-01', '2024-03-31', 'sent', 100), "
             "('CT-B', (SELECT MAX(id) FROM customers), '2024-03-01', '2024-03-31', 'sent', 100); "
             "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total) VALUES "
             "('CT-X', (SELECT MAX(id) FROM vendors), '2024-03-01', '2024-03-31', 'unpaid', 100), "
             "('CT-Y', (SELECT MAX(id) FROM vendors), '2024-03-01', '2024-03-31', 'unpaid', 100); "
             "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount) VALUES "
             "('CT-C', (SELECT MAX(id) FROM customers), '2024-03-01', 100); "
             "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount) VALUES "
             "('CT-V', (SELECT MAX(id) FROM vendors), '2024-03-01', 100)");
    const auto bank = add_bank_account(*db, "1010");
    const auto bank_ledger = account_id(*db, "1010");
    const auto other = query_int(*db, "SELECT MIN(id) FROM accounts WHERE id != ?1", bank_ledger);
    const auto another = query_int(*db, "SELECT MAX(id) FROM accounts WHERE id NOT IN (?1, ?2)", bank_ledger, other);
    const auto entry = [&](const char* number, const char* day) {
      exec_sql(*db, fmt::format("INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('{}', '{}', 1)",
                                number, day));
      return query_int(*db, "SELECT MAX(id) FROM journal_entries");
    };
    const auto line = [&](std::int64_t of, std::int64_t account, double debit, double credit) {
      exec_sql(*db, fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                                "credit_amount) VALUES ({}, {}, {}, {})",
                                of, account, debit, credit));
      return query_int(*db, "SELECT MAX(id) FROM journal_entry_lines");
    };
    const auto reconciliation = [&](const char* day) {
      exec_sql(*db, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                                "statement_ending_balance) VALUES ({}, '{}', 100)",
                                bank, day));
      return query_int(*db, "SELECT MAX(id) FROM bank_reconciliations");
    };
    const auto e = entry("CT-1", "2024-03-01");
    const auto l = line(e, bank_ledger, 100, 0);
    const auto m = line(e, other, 0, 100);
    const auto f = entry("CT-2", "2024-05-01");
    const auto nl = line(f, bank_ledger, 0, 25);
    const auto r = reconciliation("2024-03-31");
    const auto s = reconciliation("2024-04-30");
    const auto id = [&](const char* table, const char* number_column, const char* number) {
      return query_int(*db, fmt::format("SELECT id FROM {} WHERE {} = '{}'", table, number_column, number));
    };
    const auto a = id("invoices", "invoice_number", "CT-A"), b = id("invoices", "invoice_number", "CT-B");
    const auto x = id("bills", "bill_number", "CT-X"), y = id("bills", "bill_number", "CT-Y");
    const auto credit = id("customer_credits", "credit_number", "CT-C");
    const auto vendor_credit = id("vendor_credits", "credit_number", "CT-V");
    ASSERT_EQ(differences(*db), "");
    for (const auto& step : c.steps) {
      const std::string sql = fmt::format(
          fmt::runtime(step), fmt::arg("a", a), fmt::arg("b", b), fmt::arg("x", x), fmt::arg("y", y),
          fmt::arg("c", credit), fmt::arg("v", vendor_credit), fmt::arg("e", e), fmt::arg("f", f), fmt::arg("l", l),
          fmt::arg("m", m), fmt::arg("n", nl), fmt::arg("r", r), fmt::arg("s", s), fmt::arg("k", bank),
          fmt::arg("g", bank_ledger), fmt::arg("o", other), fmt::arg("p", another));
      SCOPED_TRACE(sql);
      raw_exec(*db, sql);
      EXPECT_EQ(c.payees_alone ? payee_differences(*db) : differences(*db), "");
    }
  }
}

}  // namespace
}  // namespace velquorn::test
