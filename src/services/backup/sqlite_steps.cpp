/*
 * Opens private SQLite connections and runs single statements on them, handing failures back as a
 * result code with its message instead of a finished sentence. A caller opens a file into an
 * `OwnConnection`, passes its handle to the run functions and asks `is_damage` about a failure;
 * the connection closes with its owner. An empty optional means success throughout.
 */
#include "services/backup/sqlite_steps.h"

#include <sqlite3.h>

#include "db/collation.h"
#include "db/month_balances.h"
#include "db/outside_statement.h"

namespace velquorn::backup {

bool SqliteFailure::is_damage() const {
  // The low byte of an extended code is the primary one: SQLITE_CORRUPT_INDEX is 779, and 779 &
  // 0xff gives 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

OwnConnection::~OwnConnection() {
  if (handle) sqlite3_close_v2(handle);
}

namespace {

std::optional<SqliteFailure> as_failure(std::optional<DbError> e) {
  if (!e) return std::nullopt;
  return SqliteFailure{e->code, std::move(e->message)};
}

}  // namespace

std::optional<SqliteFailure> open_own(const std::filesystem::path& file, bool create,
                                      OwnConnection& out) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* conn = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &conn, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the error text belongs to
    // it, so code and message are copied before the close.
    SqliteFailure f = conn ? SqliteFailure{sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)}
                           : SqliteFailure{rc, sqlite3_errstr(rc)};
    sqlite3_close_v2(conn);
    return f;
  }
  sqlite3_busy_timeout(conn, 5000);
  // The schema's indexes and checks use the program's own collation and functions; a check or a
  // copy of a file of ours needs them as the company's connection has them.
  db::register_natural_sort(conn);
  db::register_cents_function(conn);
  // `out` must arrive empty, since a handle already in it would be overwritten without being
  // closed.
  out.handle = conn;
  return std::nullopt;
}

std::optional<SqliteFailure> run(sqlite3* conn, std::string_view sql, Rows* rows,
                                 const std::vector<std::string>& text_params) {
  std::vector<db::OutsideValue> values(text_params.begin(), text_params.end());
  std::function<void(const db::OutsideRow&)> take;
  if (rows) {
    take = [rows](const db::OutsideRow& row) {
      const auto text = row.text(0);
      rows->first_column.emplace_back(text ? std::optional<std::string>(*text) : std::nullopt);
    };
  }
  return as_failure(db::run_outside(conn, sql, values, take));
}

std::optional<SqliteFailure> run_with_ints(sqlite3* conn, std::string_view sql,
                                           const std::vector<std::int64_t>& params,
                                           std::int64_t* changed) {
  std::vector<db::OutsideValue> values(params.begin(), params.end());
  return as_failure(db::run_outside(conn, sql, values, {}, changed));
}

}  // namespace velquorn::backup
