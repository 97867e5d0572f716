#pragma once
// The rules the books must keep whatever a scenario did to them. A test runs these after its
// scenario; later areas add the rules of their own documents here.
//
//   auto before = snapshot_closed_period(*db);   // once the period is closed
//   ... scenario ...
//   EXPECT_TRUE(books_invariants(*db, &before));
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/database.h"

namespace velquorn::test {

// The figures of every entry dated on or before the closed-through date, as they stood when the
// snapshot was taken. Memos may change in a closed period; dates, flags, accounts, amounts,
// classes and locations may not, and no entry may come or go.
struct ClosedPeriodSnapshot {
  std::optional<std::string> closed_through;
  std::vector<std::string> entries;
};
ClosedPeriodSnapshot snapshot_closed_period(db::Database& db);

// Succeeds when:
// - no REAL column of any table (read from the schema) holds an infinity, and none that is a
//   figure always there (declared NOT NULL or with a default) holds NULL, which is also where a
//   NaN written to SQLite ends up;
// - the program's own check of sound books finds nothing (db/books_check.h: line amounts,
//   balanced entries, account balances against their lines, invoices and bills against their
//   lines, payments and credits, and the audit log kept whole);
// - every journal entry is posted and has at least one line;
// - the balances by month hold, per account and month, exactly the cents of the lines dated in it;
// - the ledger's trial balance, on every date that has entries and after the last, adds up to
//   the cent, and both ways of finding it agree with a plain sum over the lines;
// - every reversing entry mirrors the entry it reverses line for line;
// - given a snapshot, the closed period holds exactly what it held then;
// - every tracked product's quantity_on_hand equals the sum of its stock adjustments, and every
//   adjustment's quantity_after is its quantity_before plus its change;
// - every entry posted from a bank line (source "bank_transaction") is still the match of that
//   line, numbered "BC-" and eight upper-case hex digits, dated on the line's date, with the
//   line's amount on its first line; an unreconciled bank line has no match and no reconciled time.
// - a bank line's transaction_id occurs at most once per bank account;
// - every stored exchange rate is a finite number above zero, and its two codes are upper-case;
// - a bank account has at most one draft reconciliation; its finalized reconciliations chain in
//   statement order (each begins at the previous one's ending balance, the first at 0) and each
//   still ties out (beginning plus its cleared lines on the bank's ledger account equals its
//   statement ending balance within 0.005); no entry is reversed twice; each voiding
//   bill_payments row mirrors the row it voids (same bill, amount and discount negated); every
//   "bank_register" entry has a details row on the account its source_id names; only checks
//   wait to print;
// - on the last entry date the report trial balance and the balance sheet on both bases balance
//   (short only of the lines the reports leave out, 0.01 or less each), and the cash flow's ending
//   less beginning cash equals the cash accounts' movement;
// - on the latest date of the books and their documents, the receivable aging's total equals the
//   receivable account's balance and the payable aging's the payable account's (a side holding a
//   foreign-currency document, or an open document or live credit without an entry, excepted);
// - the dashboard's year figures equal the profit and loss of that calendar year on both bases
//   (the years of the first and last entry), and its receivables less unapplied customer credit
//   equal the receivable account's balance (books whose invoices were all posted at home);
// - what invoicing posted to accounts receivable (invoices, their payments, late fees and void
//   refunds, with their reversals) is the open balance of the posted invoices plus the customer
//   credits applied to them, to the cent in the home currency;
// - every sales-order line has 0 <= quantity invoiced <= quantity, equal to what the invoices that
//   are not void bill of it; an order's status is what its lines derive, unless it was cancelled
//   or closed short (orders without lines, which only hand-made rows are, are not judged);
// - payroll: state codes of the tax tables and SUTA rates are upper-case; one state table per
//   state and year, one bracket per table, status and order; with encryption on, every
//   non-empty SSN and bank number is in the "ENC:" form; last-four columns hold at most four
//   digits; each leave balance equals, within half a cent, its newest leave-ledger row's
//   balance_after (0 without one); an employee's pay lines differ in class or account and are
//   numbered 0 to n-1; one assignment per employee and local tax.
// - bills: what bills, their payments, void refunds, Pay Bills payments and vendor credits posted
//   to accounts payable is the open balance of the posted bills less the unapplied part of live
//   vendor credits (a cent per converted line or payment of a foreign bill); the stock logged
//   under a bill is what it asks for (nothing
//   when void, gone or made from an order); a live vendor payment's amount and discounts are the
//   sums of its bill payments;
// - purchase orders: each line's received quantity is its receipt items and at most what was
//   ordered; its billed quantity is what the order's bills that are not void bill of it (bill
//   lines matched to order lines by product, description and unit price in line order); a bill
//   made from an order logs no stock;
// - pay runs: a processed run has its entry and posting version 3, the entry balances to the
//   cent and equals, account by account, the lines its paychecks make now; draft and approved
//   runs have no entry and no leave rows; every run's totals are the sums over its paychecks
//   (employer-paid local taxes in the employer taxes); net pay is never negative.
// - each customer's statement through the last dated entry closes, to the cent, at its open
//   invoice balances less its unapplied credit (books whose invoices were all posted);
// - payroll voids: a processed or void run's entry, with the entries of its paycheck voids and
//   its own void, nets account by account to the lines of the paychecks still standing (nothing
//   for a void run); each paycheck voided alone sits on a void voiding run with exactly one
//   "paycheck_void" entry, its void_journal_entry_id; a voided paycheck's leave rows on its run
//   sum to zero per leave type.
// - direct deposit: a paycheck is in at most one pay-run file, and a paycheck marked as in a file
//   has its entry there, on a credit line of exactly its net pay on that file's bank; a file's
//   trace numbers share its bank's 8 digits and end in the entry's 7-digit position; its count
//   and total are its entries'; a file still at its path has that text's SHA-256; per processed
//   run, the net-pay line and the lines split off it hold the net pay of its paychecks, those
//   voided alone since (now on voiding runs) included.
// - sales tax filings: a filing paid from a bank account has exactly one live "sales_tax_payment"
//   entry sourced to it, its payment entry, of two lines: sales tax payable (2200) debited and
//   that bank's ledger account credited by the amount paid; no other filing has one.
// - payroll tax forms: the four quarters of a year's tax totals add up to the year, figure by
//   figure; a quarter has at most one 941 adjustment row, and none without an amount or note; a
//   deleted tax payment leaves no entry behind; a paycheck's withholding split by hand keeps its
//   federal + state + other sum (its audit row's cleared deduction is what was added).
// - tax summary: over the whole history, on both bases and for Schedule C and every return with
//   a stored line, income less deductions, less the line kept off the return, plus unmapped
//   revenue less unmapped expense, is the profit and loss's net income (a cent an account at most).
// - mileage: a trip linked to a payment is reimbursed on the entry's date; the entry is a live
//   "mileage_reimbursement" entry numbered "MI-" and eight upper-case hex digits, its debits one
//   per trip and their amounts to the cent, its one credit their sum on a bank account's ledger
//   account; a reversed payment entry has no trip linked.
// - fixed assets: an asset's depreciation rows plus its prior depreciation stay within its cost
//   less salvage (half a cent); each "depreciation" entry is its own source, dated on the month
//   end its rows name, its debits its rows' amounts; a disposed asset has exactly one
//   "asset_disposal" entry, the one it names, and no row in or after its disposal month; an
//   active asset has none.
// - the host's access: every grant names one of the five areas ("sales", "purchasing", "banking",
//   "payroll", "books") exactly; every paired machine's token hash is 64 lower-case hex digits.
// - agings by settled dates: where the settled dates of invoices and bills are kept, they equal
//   the dates the documents, their payments and the credits applied give afresh, with nothing
//   left noted in the file's log of documents touched; and the receivable and payable agings
//   read through them equal those read from every document, on the latest days something was
//   dated or settled and on the day before each.
// Otherwise fails with every broken rule listed.
::testing::AssertionResult books_invariants(db::Database& db,
                                            const ClosedPeriodSnapshot* before = nullptr);

// The first rule above (stored figures) alone, over the named tables: one line per column that
// breaks it, none when all hold. For checks after each of many calls, where the whole set of
// rules would cost too much.
// For a test that wrote ledger rows by hand, to stage books no command makes: the balances by
// month and every account's running balance made again from the lines, as the posting core
// keeps them.
void rebalance_after_hand_edits(db::Database& db);

std::vector<std::string> stored_figure_faults(db::Database& db, const std::set<std::string>& tables);

// After an inventory valuation was posted for `as_of`: the inventory account (the account with
// the inventory role, else number 1200) holds exactly `total_value` in posted lines dated on or
// before that day, to the cent.
::testing::AssertionResult inventory_account_matches(db::Database& db, const std::string& as_of,
                                                     double total_value);

}  // namespace velquorn::test
