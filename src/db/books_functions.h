#pragma once
// The SQL functions every connection to the books has, whatever it is opened for: the cents of a
// line's amount as the kept totals count them, an amount of cents, and the mark of a row the
// stamps of kept tables sum.
#include <cstdint>
#include <optional>

struct sqlite3;

namespace velquorn::db {

// Whole cents of one line's amount, as the month table counts it: half away from zero (the
// shared money rounding); an amount beyond what cents can hold counts as none.
std::optional<std::int64_t> line_cents(double amount);

// The amount of whole cents, correctly rounded also beyond 2^53 cents (where a balance of many
// entries of the largest size reaches and a double no longer holds every cent).
double amount_of(std::int64_t cents);

// Registers vq_cents(x), line_cents in SQL (NULL where it has none), vq_amount(cents), amount_of
// in SQL, and vq_mark(...), a row's mark of 36 bits as the stamps of kept tables sum it, on a
// connection; returns SQLite's result code.
int register_cents_function(sqlite3* conn) noexcept;

}  // namespace velquorn::db
