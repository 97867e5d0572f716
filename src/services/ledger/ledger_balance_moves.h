#pragma once
// The one place the books' figures move, shared by the posting core (ledger_service.cpp) and the
// moves of a posted entry's lines (ledger_line_moves.cpp): a line's account month, its totals by
// class and location, and its account's running balance, in the transaction that writes the line.
#include <cstdint>
#include <optional>
#include <span>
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

// Where an entry's lines are kept in the totals: its date, and the names the totals by name key
// them under, as reports show them: its source ("manual" for none or an empty one), its customer
// and its vendor (0 for none). A view of texts the caller keeps.
struct EntryKeys {
  std::string_view date;
  std::string_view source = "manual";
  std::int64_t customer_id = 0;
  std::int64_t vendor_id = 0;
};
inline EntryKeys keys_of(std::string_view date, const std::optional<std::string>& source_type,
                         std::optional<std::int64_t> customer_id, std::optional<std::int64_t> vendor_id) {
  return {date, source_type && !source_type->empty() ? std::string_view(*source_type) : std::string_view("manual"),
          customer_id.value_or(0), vendor_id.value_or(0)};
}
// The same read from a stored entry, holding its texts.
struct StoredEntryKeys {
  std::string date;
  std::optional<std::string> source_type;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> vendor_id;
  EntryKeys keys() const { return keys_of(date, source_type, customer_id, vendor_id); }
};
Result<StoredEntryKeys> entry_keys_of(db::Connection& c, std::int64_t entry_id);

// The line's month and day under its account, class and location, moved with the account's.
Status move_dimensions(db::Connection& c, std::int64_t account_id, std::string_view entry_date,
                       const LineTags& tags, const BalanceMove& m);

// An account's balance for the month and the day of `entry_date`, and its running balance, moved by `m`.
Status move_balance(db::Connection& c, std::int64_t account_id, const EntryKeys& at, const LineTags& tags,
                    const BalanceMove& m);

// One line's move of the figures, as move_balance takes it.
struct LineMove {
  std::int64_t account_id = 0;
  LineTags tags;
  BalanceMove move;
};
// The moves of several lines of one date, as move_balance would make them one by one, but added
// up by key first: one write per account for its month, day (with and without the lines' count)
// and running balance, one per account, class and location for the totals by dimension, and one
// for the month and one for the day under the entry's names. The first account in the lines' order that is not there is the one
// refused.
Status move_balances(db::Connection& c, const EntryKeys& at, std::span<const LineMove> moves);

// Writes a line of the entry, moving its account's figures first.
Status insert_line(db::Connection& c, std::int64_t entry_id, const EntryKeys& at, const JournalEntryLine& l);
// Writes all the lines of the entry, moving their accounts' figures first (move_balances).
Status insert_lines(db::Connection& c, std::int64_t entry_id, const EntryKeys& at,
                    std::span<const JournalEntryLine> lines);

// The date of an entry, whose month its lines' figures belong to.
Result<std::string> entry_date_of(db::Connection& c, std::int64_t entry_id);

}  // namespace velquorn::ledger_service::detail
