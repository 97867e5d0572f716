#pragma once
// One statement on a connection that is not a Database of this program: a company file looked at
// or written without being opened as the books (its name, a copy's check, an old layout's paths),
// where failures must keep SQLite's own result code. Values are bound as everywhere else, never
// pasted into the text.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "common/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velquorn::db {

// A value for ?1, ?2, ...
using OutsideValue = std::variant<std::string_view, std::int64_t>;

// The current row of such a statement.
class OutsideRow {
 public:
  explicit OutsideRow(sqlite3_stmt* st) : st_(st) {}
  // The column as text when it holds text, none otherwise.
  std::optional<std::string_view> text_only(int col) const;
  // The column as text, a number converted; none for a NULL.
  std::optional<std::string_view> text(int col) const;
  // Set when SQLite ran out of memory making a column's text: the statement then fails.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  sqlite3_stmt* st_;
  mutable bool out_of_memory_ = false;
};

// Prepares `sql` on `conn`, binds `values` in order, and steps it to its end, handing each row to
// `row` (when given); returns the failure, if any, in SQLite's own code and text. `changed`, when
// given, hears how many rows the statement changed.
std::optional<DbError> run_outside(sqlite3* conn, std::string_view sql,
                                   std::span<const OutsideValue> values = {},
                                   const std::function<void(const OutsideRow&)>& row = {},
                                   std::int64_t* changed = nullptr);

}  // namespace velquorn::db
