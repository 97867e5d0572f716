/*
 * Finds the credit line holding a run's combined net pay and carves single paychecks out of it. A
 * caller builds the description, looks the line up once and then passes the same optional line to
 * split_net_pay_line for one paycheck after another; the split updates it, so the next one starts
 * from the remainder. The text from net_pay_description is also the search key, so changing its
 * wording would hide the lines of runs already posted.
 */
#include "services/payroll/paycheck_lines.h"
#include "common/text_cut.h"

#include <cmath>

#include <fmt/format.h>

#include "common/money.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::paycheck_lines {

std::string net_pay_description(std::string_view pay_run_number) {
  return fmt::format("Net Pay - Pay Run {}", pay_run_number);
}

Result<std::optional<NetPayLine>> find_net_pay_line(db::Database& db, std::int64_t entry_id,
                                                    std::string_view description) {
  auto c = db.lock();
  return db::query_one(
      c,
      "SELECT id, account_id, credit_amount FROM journal_entry_lines WHERE journal_entry_id = ?1 "
      "AND description = ?2 AND credit_amount > 0 ORDER BY id LIMIT 1",
      [](const db::Statement& st) -> Result<NetPayLine> {
        auto id = st.get_int64(0);
        if (!id) return fail(id.error());
        auto account = st.get_int64(1);
        if (!account) return fail(account.error());
        auto credit = st.get_real(2);
        if (!credit) return fail(credit.error());
        return NetPayLine{*id, *account, *credit};
      },
      entry_id, description);
}

Result<bool> line_is_reconciled(db::Database& db, std::int64_t line_id) {
  auto c = db.lock();
  auto n = db::one_row(db::query_int64(
      c, "SELECT COUNT(*) FROM bank_reconciliation_items WHERE journal_entry_line_id = ?1", line_id));
  if (!n) return fail(n.error());
  return *n > 0;
}

Result<std::int64_t> split_net_pay_line(db::Database& db, const models::PayRun& run,
                                        std::int64_t entry_id, std::optional<NetPayLine>& net,
                                        double amount, std::string_view description,
                                        std::int64_t account_id, std::string_view closed_phrase) {
  auto c = db.lock();
  // The refusals come before the first change to the entry, so a refused split has not touched the
  // net pay line.
  if (!net || money::exceeds(amount, net->credit))
    return fail(AppError::business_rule(
        fmt::format("Pay run {}'s net pay isn't on the line checks are split from, so this check "
                    "can't be posted on its own.",
                    unicode::echoed(run.pay_run_number))));
  auto reconciled = line_is_reconciled(db, net->line_id);
  if (!reconciled) return fail(reconciled.error());
  // Shrinking a line that a reconciliation has already matched as one amount would change what was
  // matched there.
  if (*reconciled)
    return fail(AppError::validation(fmt::format(
        "Pay run {}'s net pay is already in a bank reconciliation as one amount, so it can't be "
        "split into separate checks now. Remove it from the reconciliation first.",
        unicode::echoed(run.pay_run_number))));
  if (auto r = ledger_service::ensure_period_open(db, run.pay_date, closed_phrase); !r)
    return fail(r.error());

  // Credit moves within one entry, so its total stays the same: splitting 1,200 off 5,000 leaves
  // 3,800 here and adds a line of 1,200. The last paycheck uses the line up, and it is removed
  // rather than left at zero.
  const double rest = net->credit - amount;
  const bool used_up = money::is_zero(rest);
  if (used_up) {
    if (auto r = ledger_service::remove_entry_line(db, net->line_id); !r) return fail(r.error());
  } else if (auto r = ledger_service::set_line_credit(db, net->line_id, rest); !r) {
    return fail(r.error());
  }
  models::JournalEntryLine line;
  line.account_id = account_id;
  line.description = std::string(description);
  line.credit_amount = amount;
  auto id = ledger_service::append_entry_line(db, entry_id, line);
  if (!id) return fail(id.error());
  // The caller's copy has to follow the ledger; with a stale credit the next split would compute
  // its remainder from the full amount again.
  if (used_up) net.reset();
  else net->credit = rest;
  return *id;
}

// Void entries are tied to the payroll item's id through source_id, not to the run or the check
// number.
Result<bool> paycheck_voided(db::Database& db, std::int64_t payroll_item_id) {
  auto c = db.lock();
  auto n = db::one_row(db::query_int64(
      c,
      "SELECT EXISTS (SELECT 1 FROM journal_entries WHERE source_type = 'paycheck_void' AND "
      "source_id = ?1)",
      payroll_item_id));
  if (!n) return fail(n.error());
  return *n != 0;
}

}  // namespace velquorn::paycheck_lines
