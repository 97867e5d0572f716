#pragma once
// The one place the books' figures move, shared by the posting core (ledger_service.cpp) and the
// moves of a posted entry's lines (ledger_line_moves.cpp): a line's account month, its totals by
// class and location, and its account's running balance, in the transaction that writes the line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::ledger_service::detail {

// What one line changes in its account's month: its debit and credit cents, and the number of
// lines there (a line added or taken out; none when only its amount changes).
struct BalanceMove {
  std::int64_t debit_cents = 0;
  std::int64_t credit_cents = 0;
  std::int64_t lines = 0;
};
inline BalanceMove adding(double debit, double credit) {
  return {db::line_cents(debit).value_or(0), db::line_cents(credit).value_or(0), 1};
}
inline BalanceMove taking_out(double debit, double credit) {
  return {-db::line_cents(debit).value_or(0), -db::line_cents(credit).value_or(0), -1};
}

// The class and location a line carries, as the totals by dimension key them (0 for none).
struct LineTags {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
};


// The line's month and day under its account, class and location, moved with the account's.
Status move_dimensions(db::Connection& c, std::int64_t account_id, std::string_view entry_date,
                       const LineTags& tags, const BalanceMove& m);

// An account's balance for the month and the day of `entry_date`, and its running balance, moved by `m`.
Status move_balance(db::Connection& c, std::int64_t account_id, std::string_view entry_date,
                    const LineTags& tags, const BalanceMove& m);

// Writes a line of the entry, moving its account's figures first.
Status insert_line(db::Connection& c, std::int64_t entry_id, std::string_view entry_date,
                   const JournalEntryLine& l);

// The date of an entry, whose month its lines' figures belong to.
Result<std::string> entry_date_of(db::Connection& c, std::int64_t entry_id);

}  // namespace velquorn::ledger_service::detail
