#include "services/backup/sqlite_steps.h"

#include <sqlite3.h>

#include "db/collation.h"
#include "db/month_balances.h"

namespace velquorn::backup {

bool SqliteFailure::is_damage() const {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

OwnConnection::~OwnConnection() {
  if (handle) sqlite3_close_v2(handle);
}

namespace {

SqliteFailure failure_of(sqlite3* conn, int rc) {
  if (!conn) return {rc, sqlite3_errstr(rc)};
  return {sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)};
}

// Prepares, binds with `bind`, steps to the end; the first column of each row into `rows`.
template <class Bind>
std::optional<SqliteFailure> run_bound(sqlite3* conn, std::string_view sql, Rows* rows,
                                       const Bind& bind, std::int64_t* changed) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    auto f = failure_of(conn, rc);
    sqlite3_finalize(stmt);
    return f;
  }
  rc = bind(stmt);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && rows) {
      const auto* text = sqlite3_column_text(stmt, 0);
      if (text)
        rows->first_column.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                                    sqlite3_column_bytes(stmt, 0)));
      else if (sqlite3_errcode(conn) == SQLITE_NOMEM)
        rc = SQLITE_NOMEM;
      else
        rows->first_column.emplace_back(std::nullopt);
    }
  }
  std::optional<SqliteFailure> out;
  if (rc != SQLITE_DONE) out = failure_of(conn, rc);
  else if (changed) *changed = sqlite3_changes64(conn);
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace

std::optional<SqliteFailure> open_own(const std::filesystem::path& file, bool create,
                                      OwnConnection& out) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* conn = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &conn, flags, nullptr);
  if (rc != SQLITE_OK) {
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
  out.handle = conn;
  return std::nullopt;
}

std::optional<SqliteFailure> run(sqlite3* conn, std::string_view sql, Rows* rows,
                                 const std::vector<std::string>& text_params) {
  return run_bound(
      conn, sql, rows,
      [&](sqlite3_stmt* stmt) {
        int rc = SQLITE_OK;
        for (std::size_t i = 0; i < text_params.size() && rc == SQLITE_OK; ++i)
          rc = sqlite3_bind_text(stmt, static_cast<int>(i + 1), text_params[i].data(),
                                 static_cast<int>(text_params[i].size()), SQLITE_TRANSIENT);
        return rc;
      },
      nullptr);
}

std::optional<SqliteFailure> run_with_ints(sqlite3* conn, std::string_view sql,
                                           const std::vector<std::int64_t>& params,
                                           std::int64_t* changed) {
  return run_bound(
      conn, sql, nullptr,
      [&](sqlite3_stmt* stmt) {
        int rc = SQLITE_OK;
        for (std::size_t i = 0; i < params.size() && rc == SQLITE_OK; ++i)
          rc = sqlite3_bind_int64(stmt, static_cast<int>(i + 1), params[i]);
        return rc;
      },
      changed);
}

}  // namespace velquorn::backup
