#pragma once
// Statements whose failures the backup services must tell apart by SQLite's own result code
// (damage against any other failure) and report with SQLite's own text: the copy, the checks,
// the rebuild and the restore's look at a chosen file. The rest of the program reads failures
// through db::Statement, which turns them into sentences; these cannot.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velquorn::backup {

struct SqliteFailure {
  int code = 1;  // SQLite's extended result code
  std::string message;
  // SQLITE_CORRUPT or SQLITE_NOTADB: the file is damaged or no database.
  bool is_damage() const;
};

// A connection of its own on a file, closed when dropped.
struct OwnConnection {
  sqlite3* handle = nullptr;
  OwnConnection() = default;
  OwnConnection(OwnConnection&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
  OwnConnection& operator=(OwnConnection&&) = delete;
  ~OwnConnection();
};

// Opens `file` read-write, creating it only when `create` says so, with a busy timeout of five
// seconds and the program's collation and SQL functions; no pragma is set.
std::optional<SqliteFailure> open_own(const std::filesystem::path& file, bool create,
                                      OwnConnection& out);

// Runs one statement with its text values bound to ?1, ?2, ..., collecting the first column of
// each row as text (a NULL as none).
struct Rows {
  std::vector<std::optional<std::string>> first_column;
};
std::optional<SqliteFailure> run(sqlite3* conn, std::string_view sql, Rows* rows = nullptr,
                                 const std::vector<std::string>& text_params = {});
// The same with 64-bit integer parameters; the number of rows changed.
std::optional<SqliteFailure> run_with_ints(sqlite3* conn, std::string_view sql,
                                           const std::vector<std::int64_t>& params,
                                           std::int64_t* changed = nullptr);

}  // namespace velquorn::backup
