#pragma once
// A register screen's stretch of lines. A window in date order (every line, unsearched) is read
// by a range of the books' date index from the month its first line is in, its running balances
// from the kept balances before each line's day and the lines of that day, so any window of a long
// register costs about its own lines; so are windows in payee order, under filters, and searched
// ones in date or payee order, from the kept payee rows (db/register_payees.h). For other orders
// what they read of every line (its keys, flags, searched words and running balance, not the
// line itself) is derived once for each state of the books and kept (one register at a time)
// with each column's order, so scrolling, sorting and searching it read no more rows than the
// window's own, by id.
// Running balances stay those of the whole register.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Connection;
class Database;
}

namespace velquorn::bank_register_service {

// The Memo column: a register entry's own memo; any other line's memo, else its description.
std::string_view memo_shown(const models::RegisterLine& line);

// A search that reads as an amount ("1,250.00", "$40"): its value, else none. A long list's
// search matches it against the amounts as well as the words.
std::optional<double> searched_amount(std::string_view text);

// The register's filters: every line, money out, money in, checks (by kind or number), lines not
// cleared in a finished reconciliation, checks waiting to print, and the checks and withdrawals
// written in the register itself (what the check writer steps through).
inline constexpr std::string_view kRegisterShows[] = {"all",       "payments", "deposits", "checks",
                                                      "uncleared", "to_print", "written"};

// The most lines one window answers.
inline constexpr std::int64_t kMostWindowLines = 1000;

// How long registers are made: from how many lines a register is made on connections beside the
// company's, behind its first screen for the first sort, search or scroll (a shorter one is read
// on the company's connection in a few milliseconds when they ask), and the fewest lines worth a
// stretch read on a connection of its own; and from how far into the register a window in date
// order finds the month its first line is in before it walks (a window nearer the top walks
// from the top). Tests lower them to reach those paths with a short register. Also how long the
// stretches' connections may take to take their snapshots while the company waits: past it the
// making is let go and a later screen reads the register itself (tests that need the register
// made behind the screen on a loaded machine lengthen it). Also up to how many lines a filter or
// dates may pass for a window in payee order to read them by date and sort them, rather than
// meet them on a walk of the payee index (tests lower it to walk a short register).
struct RegisterMaking {
  std::int64_t warm_from_lines = 5000;
  std::int64_t lines_per_stretch = 10000;
  std::int64_t seek_from_lines = 2000;
  std::int64_t snapshots_within_ms = 2000;
  std::int64_t payee_sorted_up_to = 4096;
};
void set_register_making(const RegisterMaking& making);
// Whether the account's register is kept at the books' state now, once whatever is being made
// behind its first screen is made. Reads no lines itself.
bool register_kept(db::Database& db, std::int64_t bank_account_id);

// How many journal entries the books hold: the kept count beside the month totals when they
// stand for the lines, else counted. It weighs a window's walk by date against a sort of the
// account's lines.
Result<std::int64_t> journal_entry_count(db::Connection& c);

// The request's stretch of the register with the totals of everything it matched. Refuses an
// unknown sort, direction or show word, a negative offset and a limit outside 1 to 1000.
Result<models::RegisterWindow> register_window(db::Database& db, std::int64_t bank_account_id,
                                               const models::RegisterWindowRequest& request);

}  // namespace velquorn::bank_register_service
