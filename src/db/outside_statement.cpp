/*
 * Takes one statement on a bare SQLite connection from prepare to finalize. One result code steers
 * it: a failed prepare, bind, step or text conversion ends the run and comes back as a DbError.
 * Rows are lent to the callback one at a time.
 */
#include "db/outside_statement.h"

#include <sqlite3.h>

namespace velquorn::db {

namespace {

DbError failure_of(sqlite3* conn, int rc) {
  if (!conn) return {rc, sqlite3_errstr(rc)};
  return {sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)};
}

int bind_value(sqlite3_stmt* st, int index, const OutsideValue& v) {
  if (const auto* text = std::get_if<std::string_view>(&v))
    return sqlite3_bind_text64(st, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return sqlite3_bind_int64(st, index, std::get<std::int64_t>(v));
}

}  // namespace

std::optional<std::string_view> OutsideRow::text_only(int col) const {
  // The type is asked before text() converts the column, which would leave it undefined; an
  // integer 42 gives none here but "42" there.
  if (sqlite3_column_type(st_, col) != SQLITE_TEXT) return std::nullopt;
  return text(col);
}

std::optional<std::string_view> OutsideRow::text(int col) const {
  const auto* bytes = sqlite3_column_text(st_, col);
  if (!bytes) {
    // A NULL, or no memory for the text: only the connection can tell which.
    if (sqlite3_errcode(sqlite3_db_handle(st_)) == SQLITE_NOMEM) out_of_memory_ = true;
    return std::nullopt;
  }
  // Counted after the text call, so these are UTF-8 bytes; the view ends with the next step or
  // finalize.
  return std::string_view(reinterpret_cast<const char*>(bytes),
                          static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
}

std::optional<DbError> run_outside(sqlite3* conn, std::string_view sql,
                                   std::span<const OutsideValue> values,
                                   const std::function<void(const OutsideRow&)>& row,
                                   std::int64_t* changed) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    auto f = failure_of(conn, rc);
    sqlite3_finalize(st);
    return f;
  }
  // A failed bind leaves its code in rc, which also keeps the step loop from starting.
  for (std::size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i)
    rc = bind_value(st, static_cast<int>(i + 1), values[i]);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && row) {
      const OutsideRow current(st);
      row(current);
      // The step itself succeeded, so the failed conversion must be put into rc to stop the loop.
      if (current.out_of_memory()) rc = SQLITE_NOMEM;
    }
  }
  std::optional<DbError> out;
  if (rc != SQLITE_DONE) out = failure_of(conn, rc);
  else if (changed) *changed = sqlite3_changes64(conn);
  sqlite3_finalize(st);
  return out;
}

}  // namespace velquorn::db
