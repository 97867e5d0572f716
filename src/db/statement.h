#pragma once
// A thin, strictly typed layer over SQLite prepared statements. Values are bound, never pasted
// into SQL text; reading a column checks its stored type, so a NULL or a wrong type in a row
// surfaces as an error instead of a silent zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velquorn::db {

class Database;
class KeptStatement;

// Bytes bound as a BLOB (a stored file, a packed list) rather than as text.
struct Blob {
  std::string_view bytes;
};

// What a column of the current row holds, as SQLite stored it.
enum class ColumnType { null, integer, real, text, blob };

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();  // resets, clears bindings and hands the statement back to the cache

  // Binding, 1-based like SQLite. A failed bind is remembered and reported by the next step().
  Statement& bind(int index, std::int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
  Statement& bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v ? 1 : 0)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, std::nullptr_t);
  Statement& bind_blob(int index, const void* data, std::size_t size);
  Statement& bind(int index, Blob v) { return bind_blob(index, v.bytes.data(), v.bytes.size()); }
  template <class T>
  Statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, nullptr);
  }
  // Binds the arguments to ?1, ?2, ... in order.
  template <class... A>
  Statement& bind_all(const A&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Steps once: true when a row is ready to read, false when the statement is done.
  Result<bool> step();
  // Steps to completion, ignoring any rows (for INSERT/UPDATE/DELETE).
  Status run();

  // Reading the current row. Columns by 0-based index or by result-column name.
  int column_count() const;
  std::string_view column_name(int col) const;
  Result<int> column_index(std::string_view name) const;
  bool is_null(int col) const;
  ColumnType column_type(int col) const;
  // The column's bytes as stored, without a copy: valid until the next step. For a writer that
  // passes every value of a table through (the exports), where a copy per cell is the cost.
  std::string_view text_view(int col) const;
  std::string_view blob_view(int col) const;

  // INTEGER only; a NULL or another type fails.
  Result<std::int64_t> get_int64(int col) const;
  // INTEGER only, and within the 32-bit range.
  Result<std::int32_t> get_int32(int col) const;
  // REAL, or INTEGER converted.
  Result<double> get_real(int col) const;
  // TEXT only.
  Result<std::string> get_text(int col) const;
  Result<std::string> get_blob(int col) const;
  // A flag: true for exactly 1.
  Result<bool> get_flag(int col) const;
  // A flag: true for any non-zero value.
  Result<bool> get_flag_nonzero(int col) const;

  // NULL gives nullopt; any other value must have the right type.
  Result<std::optional<std::int64_t>> get_opt_int64(int col) const;
  Result<std::optional<std::int32_t>> get_opt_int32(int col) const;
  Result<std::optional<double>> get_opt_real(int col) const;
  Result<std::optional<std::string>> get_opt_text(int col) const;

  // The same by column name.
  template <class F>
  auto by_name(std::string_view name, F f) const -> decltype(f(0)) {
    auto idx = column_index(name);
    if (!idx) return fail(idx.error());
    return f(*idx);
  }
  Result<std::int64_t> get_int64(std::string_view name) const;
  Result<std::int32_t> get_int32(std::string_view name) const;
  Result<double> get_real(std::string_view name) const;
  Result<std::string> get_text(std::string_view name) const;
  Result<std::optional<std::int64_t>> get_opt_int64(std::string_view name) const;
  Result<std::optional<double>> get_opt_real(std::string_view name) const;
  Result<std::optional<std::string>> get_opt_text(std::string_view name) const;

  sqlite3_stmt* raw() const { return stmt_; }
  std::string_view sql() const { return sql_; }

 private:
  friend class Connection;
  friend class KeptStatement;
  Statement(Database* db, sqlite3_stmt* stmt, std::string sql);
  // Back to before its first step, its bindings and any failed bind forgotten.
  void rewind();
  void note_bind(int rc, int index);
  AppError column_error(int col, std::string_view want) const;

  Database* db_;
  sqlite3_stmt* stmt_;
  std::string sql_;
  std::optional<AppError> bind_error_;
};

}  // namespace velquorn::db
