// The line rules of a journal entry, apart from the posting core so that the readers of outside
// files (an accountant's changes) hold their entries to them without the database behind it.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "common/money.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn {

namespace ledger_service {

// Works on its own copy, so the caller's amounts stay as sent. Rounding goes line by line, before
// adding: three debits of 0.333 become 0.33 each and add up to 0.99, which doesn't balance a
// credit of 1.00.
std::vector<JournalEntryLine> lines_in_cents(std::vector<JournalEntryLine> lines) {
  for (auto& l : lines) {
    l.debit_amount = money::round_cents(l.debit_amount);
    l.credit_amount = money::round_cents(l.credit_amount);
  }
  return lines;
}

// Adds in whole cents, so no binary fraction drifts into the totals, and stops at the first amount
// or running sum that can't be held.
Result<CentTotals> cent_totals(const std::vector<JournalEntryLine>& lines) {
  CentTotals t;
  int n = 0;
  for (const auto& l : lines) {
    ++n;
    const auto debit = money::to_cents(l.debit_amount);
    // The error is taken without testing for one, so check_amount has to refuse whatever to_cents
    // couldn't convert.
    if (!debit)
      return fail(money::check_amount(l.debit_amount, fmt::format("Line {} debit amount", n)).error());
    const auto credit = money::to_cents(l.credit_amount);
    if (!credit)
      return fail(money::check_amount(l.credit_amount, fmt::format("Line {} credit amount", n)).error());
    const auto debits = money::add_cents(t.debits, *debit);
    const auto credits = money::add_cents(t.credits, *credit);
    if (!debits || !credits) return fail(money::sum_too_large());
    t.debits = *debits;
    t.credits = *credits;
  }
  return t;
}

Status require_exact_balance(const std::vector<JournalEntryLine>& cents_lines, bool capitalised) {
  const auto t = cent_totals(cents_lines);
  if (!t) return fail(t.error());
  // There is no tolerance: 10000 cents against 9999 is refused.
  if (t->debits == t->credits) return {};
  const double d = money::from_cents(t->debits);
  const double c = money::from_cents(t->credits);
  return fail(AppError::validation(
      capitalised ? fmt::format("Journal entry does not balance: Debits ({:.2f}) != Credits ({:.2f})", d, c)
                  : fmt::format("Journal entry does not balance: debits ({:.2f}) != credits ({:.2f})", d, c)));
}

}  // namespace ledger_service

namespace journal_entry_service {

namespace {
constexpr std::string_view kNoJournalEntryLines = "Journal entry must have at least one line";
}  // namespace

// The sign is tested before the size, so a negative amount gets its own message. A NaN passes both
// sign tests, since it compares false with everything, and goes on to check_amount.
Status check_journal_entry_line_amounts(const std::vector<JournalEntryLine>& lines) {
  if (lines.empty()) return fail(AppError::other(std::string(kNoJournalEntryLines)));
  int n = 0;
  for (const auto& l : lines) {
    ++n;
    if (l.debit_amount < 0)
      return fail(AppError::validation(fmt::format("Line {} debit amount cannot be negative", n)));
    if (l.credit_amount < 0)
      return fail(AppError::validation(fmt::format("Line {} credit amount cannot be negative", n)));
    if (auto r = money::check_amount(l.debit_amount, fmt::format("Line {} debit amount", n)); !r) return r;
    if (auto r = money::check_amount(l.credit_amount, fmt::format("Line {} credit amount", n)); !r) return r;
  }
  return {};
}

// Signs are checked on the amounts as sent, because rounding first would turn -0.004 into zero and
// let it through.
Status check_journal_entry_lines(const std::vector<JournalEntryLine>& lines) {
  if (auto r = check_journal_entry_line_amounts(lines); !r) return r;
  return ledger_service::require_exact_balance(ledger_service::lines_in_cents(lines), true);
}

}  // namespace journal_entry_service

}  // namespace velquorn
