/*
 * Takes a source document's journal entries back out of the books, counts an entry's lines that
 * are cleared in finalized reconciliations, and reads the home currency. The removal gathers what
 * it needs and makes its refusal checks before the first write, then reverses the account balances
 * and deletes the entries last. Because those writes are separate statements, the caller's
 * transaction is what holds them together.
 */
#include "services/bill_payment_service.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "services/company_settings_service.h"
#include "services/ledger_service.h"
#include "services/validation_service.h"

namespace velquorn::bill_payment_service {

// Counts reconciliation items, joined from the entry's lines to their reconciliation, so items in
// a reconciliation with another status do not count.
Result<std::int64_t> count_finalized_reconciled_lines(db::Database& db, std::int64_t journal_entry_id) {
  auto c = db.lock();
  auto st = c.prepare(
      "SELECT COUNT(*) FROM bank_reconciliation_items bri "
      "JOIN journal_entry_lines jel ON jel.id = bri.journal_entry_line_id "
      "JOIN bank_reconciliations br ON br.id = bri.reconciliation_id "
      "WHERE jel.journal_entry_id = ?1 AND br.status = 'finalized'");
  if (!st) return fail(st.error());
  st->bind_all(journal_entry_id);
  auto row = st->step();
  if (!row) return fail(row.error());
  // A COUNT gives one row even when nothing matches, so 0 arrives as a value and a missing row is
  // treated as a database error.
  if (!*row) return fail(AppError::database("Query returned no rows"));
  return st->get_int64(0);
}

Status delete_source_journal_entries(db::Database& db, std::string_view source_type,
                                     std::int64_t source_id) {
  auto c = db.lock();

  // The dates are read into memory first and the statement's block closed, so no read is still
  // open when the period checks run.
  std::vector<std::string> dates;
  {
    auto st = c.prepare("SELECT entry_date FROM journal_entries WHERE source_type = ?1 AND source_id = ?2");
    if (!st) return fail(st.error());
    st->bind_all(source_type, source_id);
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto d = st->get_text(0);
      if (!d) return fail(d.error());
      dates.push_back(std::move(*d));
    }
  }

  // The same finalized test as above, made for all entries of the source in one query.
  std::int64_t reconciled = 0;
  {
    auto st = c.prepare(
        "SELECT COUNT(*) FROM bank_reconciliation_items bri "
        "JOIN bank_reconciliations br ON br.id = bri.reconciliation_id "
        "JOIN journal_entry_lines jel ON jel.id = bri.journal_entry_line_id "
        "JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE je.source_type = ?1 AND je.source_id = ?2 AND br.status = 'finalized'");
    if (!st) return fail(st.error());
    st->bind_all(source_type, source_id);
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::database("Query returned no rows"));
    auto n = st->get_int64(0);
    if (!n) return fail(n.error());
    reconciled = *n;
  }

  const std::string_view phrase = ledger_service::describe_source_type(source_type);
  const std::string action = fmt::format("removing {}", phrase);
  // Each entry's date is checked, so one entry in the closed period refuses the whole removal.
  // This comes before the reconciliation refusal and decides which message is shown when both
  // apply. A source without entries passes both tests and changes nothing.
  for (const auto& d : dates)
    if (auto r = ledger_service::ensure_period_open(db, d, action); !r) return r;

  if (reconciled >= 1)
    return fail(AppError::validation(fmt::format(
        "This can't be removed: {} cleared the bank in a finalized reconciliation, and removing "
        "it would change that reconciliation.",
        phrase)));

  struct Move {
    std::int64_t account_id;
    double amount;
  };
  std::vector<Move> moves;
  {
    auto st = c.prepare(
        "SELECT jel.account_id, jel.debit_amount, jel.credit_amount FROM journal_entry_lines jel "
        "JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE je.source_type = ?1 AND je.source_id = ?2");
    if (!st) return fail(st.error());
    st->bind_all(source_type, source_id);
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto account = st->get_int64(0);
      auto debit = st->get_real(1);
      auto credit = st->get_real(2);
      if (!account) return fail(account.error());
      if (!debit) return fail(debit.error());
      if (!credit) return fail(credit.error());
      // The net effect the line had on the running balance. A debit of 100 gives 100 and takes a
      // balance of 500 to 400; a credit of 30 gives -30, and subtracting that takes 500 to 530.
      moves.push_back({*account, *debit - *credit});
    }
  }
  // One update per line and not per account, so an account with several lines gets each of them
  // reversed in turn.
  for (const auto& m : moves) {
    auto st = c.prepare(
        "UPDATE accounts SET current_balance = current_balance - ?1, updated_at = datetime('now') "
        "WHERE id = ?2");
    if (!st) return fail(st.error());
    st->bind_all(m.amount, m.account_id);
    if (auto r = st->run(); !r) return r;
  }

  // Has to come after the lines are read: the amounts to reverse are found by joining through
  // these entries.
  auto st = c.prepare("DELETE FROM journal_entries WHERE source_type = ?1 AND source_id = ?2");
  if (!st) return fail(st.error());
  st->bind_all(source_type, source_id);
  return st->run();
}

std::string get_home_currency_code(db::Database& db) {
  // A failed load and a code of nothing but white space both end in "USD", so a caller cannot tell
  // the fallback from a stored "USD".
  auto settings = company_settings_service::load_company_settings(db);
  // A blank code would make every document look foreign to the company's own currency.
  if (!settings || validation_service::trim_white_space(settings->currency_code).empty())
    return "USD";
  return std::move(settings->currency_code);
}

}  // namespace velquorn::bill_payment_service
