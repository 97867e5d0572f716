#pragma once
// Balances by month: per account and calendar month, the debit and credit cents of the lines
// posted in it, so that a balance on any date is the months before it plus the lines of its own
// month. Derived data, like the perf_ indexes: not a schema step (the schema version stays where
// it is), created when a company is opened and filled from the lines when it is missing (a file
// from before it, or an older file a restore brought back). The posting core keeps it in the
// same transaction as every line it writes, moves or removes. Beside it, perf_dimension_months
// splits each month further by the lines' class and location (0 for none), with the number of
// lines behind each row; it is kept, checked and made again with the months.
//
// A line's month is the first seven characters of its entry's date ("YYYY-MM"). Comparing that
// prefix first and the whole date only within one prefix orders dates exactly as comparing the
// whole texts does, so the split answers the same as a plain sum of lines whatever the dates.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"

struct sqlite3;

namespace velquorn::db {

class Connection;

// The month of a date as kept in the table.
inline std::string_view month_of(std::string_view date) { return date.substr(0, 7); }

// Whole cents of one line's amount, as the month table counts it: half away from zero (the
// shared money rounding); an amount beyond what cents can hold counts as none.
std::optional<std::int64_t> line_cents(double amount);

// The amount of whole cents, correctly rounded also beyond 2^53 cents (where a balance of many
// entries of the largest size reaches and a double no longer holds every cent).
double amount_of(std::int64_t cents);

// Registers vq_cents(x), line_cents in SQL (NULL where it has none), vq_amount(cents), amount_of
// in SQL, and vq_mark(...), a row's mark in the stamp below, on a connection; returns SQLite's
// result code.
int register_cents_function(sqlite3* conn) noexcept;

// The totals are only as good as the lines they were kept with. A program that writes lines
// without keeping them (an older version, another tool, a hand edit) must not leave them read
// stale, so beside them a stamp of the lines they cover is kept in the same transaction as every
// line written, by triggers of the company's own connection that are never stored in the file.
// A stamp that no longer matches the lines means someone else wrote them: the totals are made
// again.
//
// Creates the table and fills it from the lines when it is missing or has no stamp; otherwise
// checks the stamp against the lines and makes the totals again when it differs. Then sets up
// the connection's triggers that keep the stamp. For the connection a company is opened with.
Status ensure_month_balances(Connection& conn);
// The same check on a connection already opened (a hosted session starting): skipped when no
// other connection has committed to the file since the last check.
Status check_month_balances(Connection& conn);
// Empties the table and fills it again from the lines, in the caller's transaction, with the
// accounts' running balances and the stamp.
Status rebuild_month_balances(Connection& conn);

}  // namespace velquorn::db
