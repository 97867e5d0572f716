/*
 * Sets up the data for bank scenarios and reads the results back as plain values that tests can
 * compare. Bank accounts, bank lines, vendors and customers are written as rows through one local
 * insert helper, while journal entries go through ledger_service::post. The ids these return tie a
 * scenario together: an account id goes into a line, and an entry id into a match or a
 * reconciliation. SetUp has to come first, because the helpers dereference db, and a snapshot
 * taken by close_books is kept for TearDown to check.
 */
#include "bank_matching/bank_fixture.h"

#include <fmt/format.h>

#include "commands/banking/bank_commands.h"
#include "common/clock.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {

namespace {

// The lock is held until the return, so the row id is read before another user of the lock can
// insert. A statement that does not prepare marks the test failed and gives 0; EXPECT is used
// because ASSERT only works in functions returning void.
std::int64_t insert(db::Database& db, std::string_view sql, auto... args) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message);
  if (!st) return 0;
  st->bind_all(args...);
  auto r = st->run();
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return c.last_insert_rowid();
}

}  // namespace

void BankTest::SetUp() {
  CompanyDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  states.manage(shared_db_view());
  register_bank_commands(table);
  table.freeze();
}

// GoogleTest runs this even after a fatal failure in SetUp, hence the check of db. The snapshot
// pointer is null unless close_books got through. Clearing the fixed time keeps the pinned date
// from reaching the next test in the same process.
void BankTest::TearDown() {
  if (db) { EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr)); }
  clock::set_fixed(std::nullopt);
}

// account_id is evaluated as an argument, so its lookup is finished before insert takes the lock.
std::int64_t BankTest::bank_account(std::string_view name, std::string_view ledger_number) {
  return insert(*db, "INSERT INTO bank_accounts (name, account_type, ledger_account_id) VALUES (?1, 'checking', ?2)",
                name, account_id(*db, ledger_number));
}

// Amount and status are bound exactly as given, so a test can store 0.004 or a status such as
// "Matched" that differs only in case.
std::int64_t BankTest::line(std::int64_t bank_account_id, std::string_view date, double amount,
                            std::string_view description, std::string_view status) {
  return insert(*db,
                "INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount, "
                "reconciliation_status) VALUES (?1, ?2, ?3, ?4, ?5)",
                bank_account_id, date, description, amount, status);
}

std::int64_t BankTest::entry(std::string_view date, std::string_view debit_number, std::string_view credit_number,
                             double amount, std::optional<std::string> description) {
  models::JournalEntry e;
  // The first entry of a test is T-1, and the increment keeps later numbers distinct; each test
  // has its own fixture object, so the count starts again.
  e.entry_number = fmt::format("T-{}", ++serial);
  e.entry_date = std::string(date);
  e.description = std::move(description);
  e.is_posted = true;
  models::JournalEntryLine d, c;
  d.account_id = account_id(*db, amount >= 0 ? debit_number : credit_number);
  d.debit_amount = std::abs(amount);
  d.line_order = 1;
  c.account_id = account_id(*db, amount >= 0 ? credit_number : debit_number);
  c.credit_amount = std::abs(amount);
  c.line_order = 2;
  e.lines = {d, c};
  auto id = ledger_service::post(*db, e);
  EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message);
  return id ? *id : 0;
}

std::int64_t BankTest::vendor(std::string_view company_name) {
  return insert(*db, "INSERT INTO vendors (company_name) VALUES (?1)", company_name);
}

std::int64_t BankTest::customer(std::optional<std::string> company, std::optional<std::string> first,
                                std::optional<std::string> last) {
  return insert(*db, "INSERT INTO customers (company_name, first_name, last_name) VALUES (?1, ?2, ?3)", company,
                first, last);
}

std::string BankTest::status_of(std::int64_t line_id) {
  return query_text(*db, "SELECT reconciliation_status FROM bank_transactions WHERE id = ?1", line_id)
      .value_or("<none>");
}

// count returns a plain integer and cannot express NULL, so the first query asks whether the
// column is NULL, and the id is read only when the answer is not 1.
std::optional<std::int64_t> BankTest::match_of(std::int64_t line_id) {
  if (count("SELECT matched_journal_entry_id IS NULL FROM bank_transactions WHERE id = ?1", line_id) == 1)
    return std::nullopt;
  return count("SELECT matched_journal_entry_id FROM bank_transactions WHERE id = ?1", line_id);
}

double BankTest::balance(std::string_view account_number) {
  return query_real(*db, "SELECT current_balance FROM accounts WHERE id = ?1", account_id(*db, account_number));
}

std::string BankTest::lines_of(std::int64_t entry_id) {
  std::string out;
  auto c = db->lock();
  auto st = c.prepare(
      "SELECT a.account_number, l.debit_amount, l.credit_amount FROM journal_entry_lines l "
      "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = ?1 ORDER BY l.line_order");
  EXPECT_TRUE(st.has_value());
  if (!st) return out;
  st->bind_all(entry_id);
  // Two different ends: a failed step ends the loop through its condition, and a successful step
  // without a row ends it through the break.
  while (auto row = st->step()) {
    if (!*row) break;
    if (!out.empty()) out += " ";
    out += fmt::format("{}:{:.2f}:{:.2f}", *st->get_text(0), *st->get_real(1), *st->get_real(2));
  }
  return out;
}

// The snapshot has to follow a successful close, since it records the closed period as TearDown
// will expect to find it. A failed close returns before it is set.
void BankTest::close_books(std::string_view date) {
  auto r = ledger_service::close_books_through(*db, date);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  closed_snapshot = snapshot_closed_period(*db);
}

// The entry must be posted first, as both statements read its lines. If the last finalized
// statement ended at 500.00 and the entry debits the bank's account with 75.00, this one runs from
// 500.00 to 575.00; without an earlier one it starts at 0. All statements made here share one
// date, so the id decides which is latest.
void BankTest::finalize_reconciliation(std::int64_t bank_account_id, std::int64_t entry_id) {
  // A statement that ties out: it begins where the account's last finalized one ended and ends
  // there plus the entry's lines on the bank's ledger account.
  const auto rec = insert(*db,
                          "INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                          "beginning_balance, statement_ending_balance, status) "
                          "SELECT ?1, '2024-06-30', b.balance, b.balance + "
                          "(SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
                          " JOIN bank_accounts ba ON ba.ledger_account_id = l.account_id "
                          " WHERE l.journal_entry_id = ?2 AND ba.id = ?1), 'finalized' "
                          "FROM (SELECT COALESCE((SELECT statement_ending_balance FROM bank_reconciliations "
                          " WHERE bank_account_id = ?1 AND status = 'finalized' "
                          " ORDER BY statement_date DESC, id DESC LIMIT 1), 0) AS balance) b",
                          bank_account_id, entry_id);
  // Only the entry's lines on the bank's own ledger account become items; the opposite side is
  // left out by the join.
  insert(*db,
         "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
         "SELECT ?1, l.id FROM journal_entry_lines l JOIN bank_accounts ba ON ba.ledger_account_id = l.account_id "
         "WHERE l.journal_entry_id = ?2 AND ba.id = ?3",
         rec, entry_id, bank_account_id);
}

}  // namespace velquorn::test
