/*
 * Binds values into a prepared SQLite statement, steps it and reads typed values from the current
 * row. Bind calls chain and record the first failure, which the next step returns instead of
 * running anything. The strict getters look at the stored type before they fetch, since SQLite's
 * own accessors convert silently; the optional and by-name forms end in the same indexed getters.
 * On destruction the statement goes back through the Database with its SQL text.
 */
#include "db/statement.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "db/database.h"

namespace velquorn::db {

namespace {
std::string_view type_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}
}  // namespace

Statement::Statement(Database* db, sqlite3_stmt* stmt, std::string sql)
    : db_(db), stmt_(stmt), sql_(std::move(sql)) {}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), sql_(std::move(other.sql_)),
      bind_error_(std::move(other.bind_error_)) {
  // With a null handle the moved-from object's destructor does nothing; otherwise the same
  // statement would be handed back twice.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (!stmt_) return;
  // Reset comes first: SQLite refuses new binds on a statement still mid-run, and an unfinished
  // read would hold its transaction open. Clearing the bindings then leaves every parameter NULL
  // for the next user.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  db_->give_back(std::move(sql_), stmt_);
}

void Statement::note_bind(int rc, int index) {
  // The first failure wins: if parameters 2 and 5 both fail, the error names 2, and a later good
  // bind does not erase it.
  if (rc != SQLITE_OK && !bind_error_) {
    bind_error_ = from_db_error(
        DbError{rc, fmt::format("cannot bind parameter {}: {}", index, sqlite3_errstr(rc))});
  }
}

Statement& Statement::bind(int index, std::int64_t v) {
  note_bind(sqlite3_bind_int64(stmt_, index, v), index);
  return *this;
}
Statement& Statement::bind(int index, double v) {
  // SQLite keeps an infinity as it is and turns NaN into NULL, and neither is a figure. Every
  // figure is bounded where it enters; this is the last line behind those checks, so that no
  // path that computes one out of range can store it.
  if (!std::isfinite(v)) {
    if (!bind_error_)
      bind_error_ = AppError::validation("A figure is not a number the books can hold");
    return *this;
  }
  note_bind(sqlite3_bind_double(stmt_, index, v), index);
  return *this;
}
Statement& Statement::bind(int index, std::string_view v) {
  // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the caller's buffer may go
  // before the step. A view with a null data pointer binds NULL, not empty text.
  note_bind(sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
            index);
  return *this;
}
Statement& Statement::bind(int index, std::nullptr_t) {
  note_bind(sqlite3_bind_null(stmt_, index), index);
  return *this;
}
Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  note_bind(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT), index);
  return *this;
}

void Statement::rewind() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // Left in place, an old bind error would make every later step() fail, even after good binds.
  bind_error_.reset();
}

Result<bool> Statement::step() {
  if (bind_error_) return fail(*bind_error_);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The code and message live on the connection and describe its latest failed call, so both are
  // read before anything else uses it.
  sqlite3* conn = sqlite3_db_handle(stmt_);
  return fail(from_db_error(DbError{sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)}));
}

Status Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) return fail(r.error());
    if (!*r) return {};
  }
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n ? std::string_view(n) : std::string_view();
}

Result<int> Statement::column_index(std::string_view name) const {
  const int n = column_count();
  // The comparison is exact, letter case included, and the first match wins: in a result named a,
  // b, a, asking for a gives 0.
  for (int i = 0; i < n; ++i)
    if (column_name(i) == name) return i;
  return fail(AppError::database(fmt::format("no column named {} in the result", name)));
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

ColumnType Statement::column_type(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
  }
}

std::string_view Statement::text_view(int col) const {
  // The text call comes before the length call because it may convert the value: an INTEGER 42
  // becomes "42" with length 2. After such a conversion SQLite leaves the column's type undefined,
  // so column_type() has to be asked first.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!bytes) return {};
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

// NULL and a zero-length BLOB both come out as an empty view; is_null() tells them apart.
std::string_view Statement::blob_view(int col) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  if (!bytes) return {};
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

AppError Statement::column_error(int col, std::string_view want) const {
  return AppError::database(fmt::format("column {} ({}) holds {} where {} was expected", col,
                                        column_name(col),
                                        type_name(sqlite3_column_type(stmt_, col)), want));
}

Result<std::int64_t> Statement::get_int64(int col) const {
  // Checked first because sqlite3_column_int64 would turn NULL into 0 and the text 12abc into 12.
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return fail(column_error(col, "INTEGER"));
  return sqlite3_column_int64(stmt_, col);
}

Result<std::int32_t> Statement::get_int32(int col) const {
  auto v = get_int64(col);
  if (!v) return fail(v.error());
  if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return fail(AppError::database(
        fmt::format("column {} ({}) value {} is out of range for a 32-bit integer", col,
                    column_name(col), *v)));
  return static_cast<std::int32_t>(*v);
}

Result<double> Statement::get_real(int col) const {
  const int t = sqlite3_column_type(stmt_, col);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return fail(column_error(col, "REAL"));
  return sqlite3_column_double(stmt_, col);
}

Result<std::string> Statement::get_text(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return fail(column_error(col, "TEXT"));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

Result<std::string> Statement::get_blob(int col) const {
  const int t = sqlite3_column_type(stmt_, col);
  if (t != SQLITE_BLOB && t != SQLITE_TEXT) return fail(column_error(col, "BLOB"));
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  // SQLite returns a null pointer for a zero-length BLOB; the empty literal gives std::string a
  // valid pointer to take 0 bytes from.
  return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

Result<bool> Statement::get_flag(int col) const {
  auto v = get_int64(col);
  if (!v) return fail(v.error());
  // A stored 2 or -1 reads as false, not as an error; NULL fails in get_int64().
  return *v == 1;
}

Result<bool> Statement::get_flag_nonzero(int col) const {
  auto v = get_int64(col);
  if (!v) return fail(v.error());
  return *v != 0;
}

template <class T, class Get>
static Result<std::optional<T>> optional_of(const Statement& s, int col, Get get) {
  // NULL must be caught before get() runs, since the strict getters fail on it. The result has
  // three outcomes: an error, nullopt or a value.
  if (s.is_null(col)) return std::optional<T>{};
  auto v = get();
  if (!v) return fail(v.error());
  return std::optional<T>{std::move(*v)};
}

Result<std::optional<std::int64_t>> Statement::get_opt_int64(int col) const {
  return optional_of<std::int64_t>(*this, col, [&] { return get_int64(col); });
}
Result<std::optional<std::int32_t>> Statement::get_opt_int32(int col) const {
  return optional_of<std::int32_t>(*this, col, [&] { return get_int32(col); });
}
Result<std::optional<double>> Statement::get_opt_real(int col) const {
  return optional_of<double>(*this, col, [&] { return get_real(col); });
}
Result<std::optional<std::string>> Statement::get_opt_text(int col) const {
  return optional_of<std::string>(*this, col, [&] { return get_text(col); });
}

Result<std::int64_t> Statement::get_int64(std::string_view n) const {
  // The lambda's int argument picks the indexed overload. The name is searched afresh on every
  // call, row after row.
  return by_name(n, [&](int i) { return get_int64(i); });
}
Result<std::int32_t> Statement::get_int32(std::string_view n) const {
  return by_name(n, [&](int i) { return get_int32(i); });
}
Result<double> Statement::get_real(std::string_view n) const {
  return by_name(n, [&](int i) { return get_real(i); });
}
Result<std::string> Statement::get_text(std::string_view n) const {
  return by_name(n, [&](int i) { return get_text(i); });
}
Result<std::optional<std::int64_t>> Statement::get_opt_int64(std::string_view n) const {
  return by_name(n, [&](int i) { return get_opt_int64(i); });
}
Result<std::optional<double>> Statement::get_opt_real(std::string_view n) const {
  return by_name(n, [&](int i) { return get_opt_real(i); });
}
Result<std::optional<std::string>> Statement::get_opt_text(std::string_view n) const {
  return by_name(n, [&](int i) { return get_opt_text(i); });
}

}  // namespace velquorn::db
