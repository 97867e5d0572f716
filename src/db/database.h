#pragma once
// The open company database: one SQLite connection behind a re-entrant lock (db/connection_turns.h,
// which also lets marked writers share a commit). Every service reaches the books through it. (The multi-user host keeps its per-company bookkeeping in
// boundary/company_host_records.h.)
#include <cstdint>
#include <expected>
#include <filesystem>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/connection_turns.h"
#include "db/migrator.h"
#include "db/statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velquorn::db {

class Database;
class KeptBuild;
class KeptTables;
class StatementCache;
class WalCheckpointer;
struct ReaderShelf;

// Hands a reader back to the database it was taken from, to be kept for the next one who asks,
// or closes it once that database is closed.
struct ReaderReturn {
  std::shared_ptr<ReaderShelf> shelf;
  void operator()(Database* reader) const;
};
using Reader = std::unique_ptr<Database, ReaderReturn>;

// Where the readers of one database's file come from: those kept open beside it, else new ones.
// It may outlive the database; it then hands out none.
class ReaderSource {
 public:
  std::expected<Reader, DbError> take() const;

 private:
  friend class Database;
  std::shared_ptr<ReaderShelf> shelf_;
  std::string file_;
};

// The cores this process may run on, at least one: those it is pinned to (or its container
// gives it), not every core of the machine. Readers made one to a core beyond them would take
// turns, and whoever waits for them would wait behind all of them.
unsigned usable_cores();

// Exclusive use of the connection for as long as it lives. The owning thread may lock again
// (a service calling another service); other threads wait.
class Connection {
 public:
  Connection(Connection&& other) noexcept : db_(other.db_), held_(std::exchange(other.held_, false)) {}
  Connection& operator=(Connection&&) = delete;
  ~Connection();

  // Prepares (or takes from the cache) a statement for this SQL text. A statement still in use
  // further up the same thread's stack is never handed out twice.
  Result<Statement> prepare(std::string_view sql);
  // Runs a batch of statements that take no parameters.
  Status exec(std::string_view sql);
  std::int64_t last_insert_rowid() const;
  int changes() const;
  // Rows inserted, changed or deleted on this connection since it opened, triggers' included:
  // two readings apart tell whether the statements between them changed anything.
  std::int64_t total_changes() const;
  bool in_transaction() const;
  sqlite3* raw() const;
  // Readers of the same file as this connection's database (Database::readers).
  ReaderSource readers() const;

 private:
  friend class Database;
  friend class Transaction;
  explicit Connection(Database& db);
  Database* db_;
  bool held_ = true;
};

// A transaction scope: rolls back when it goes out of scope without commit(). Nested scopes
// (a service inside another service's transaction) become savepoints of the outer transaction.
// The outermost transaction of a thread marked with GroupedWrites is a savepoint of a group's
// (db/connection_turns.h): its commit() answers once the group's COMMIT has, with its outcome.
class Transaction {
 public:
  // begin_sql is "BEGIN", "BEGIN IMMEDIATE" or "BEGIN DEFERRED" for an outermost transaction.
  static Result<Transaction> begin(Connection& conn, std::string_view begin_sql = "BEGIN");
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Status commit();

 private:
  Transaction(Connection& conn, std::string savepoint, bool member);
  Connection* conn_;
  std::string savepoint_;  // empty for an outermost transaction
  bool member_;            // a group's member: its savepoint is its outermost
  bool open_ = true;
};

class Database {
 public:
  struct Options {
    // The steps to bring the schema to; the current version is the list's length.
    std::span<const MigrationStep> steps = schema_steps();
  };

  // Opens or creates the file, sets the pragmas, registers the collation and migrates the schema.
  static std::expected<std::unique_ptr<Database>, DbError> open(const std::filesystem::path& path);
  static std::expected<std::unique_ptr<Database>, DbError> open(const std::filesystem::path& path,
                                                                const Options& options);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The file SQLite has open for this database, empty for one kept in memory: what a second
  // connection beside this one opens.
  const std::string& file() const { return file_; }
  // A connection to a database's `file()` that only reads: no schema work, nothing written. What
  // it reads is what is committed, beside the other connection's work, so a long read can run
  // without holding that connection's lock. Fails for an empty name.
  static std::expected<std::unique_ptr<Database>, DbError> open_reader(const std::string& file);
  // A second connection to a database's `file()` that may write, with none of the schema work of
  // open() and none of its connection's own triggers: for work beside the company's use on a
  // thread of its own. Fails for an empty name.
  static std::expected<std::unique_ptr<Database>, DbError> open_beside(const std::string& file);
  // Such connections to this database's file, from those kept open beside it: a new one reads
  // the whole schema at its first statement, which costs as much as reading thousands of rows.
  // Each is handed back to be kept when its handle goes, unless it is left inside a transaction;
  // those kept are closed with this database. None is had for a database with no file.
  ReaderSource readers() const;

  Connection lock() { return Connection(*this); }

  // For tests and diagnostics: threads waiting for the connection now, marked with GroupedWrites
  // and not.
  std::size_t grouped_writers_waiting() const { return turns_->marked_waiting(); }
  std::size_t others_waiting() const { return turns_->others_waiting(); }

  const std::filesystem::path& path() const { return path_; }

 private:
  friend class Connection;
  friend class Statement;
  friend class Transaction;
  friend struct ReaderReturn;
  friend Status open_kept_tables(Database& db, const KeptTables& tables);
  friend Status wait_for_kept_builds(Database& db);
  friend Status reopen_kept_builds(Database& db, const KeptTables& tables);
  friend Status notice_kept_tables(Database& db, const KeptTables& tables);
  Database(sqlite3* conn, std::filesystem::path path);

  // Statement cache, guarded by the connection's turns.
  sqlite3_stmt* take_cached(std::string_view sql);
  void give_back(std::string sql, sqlite3_stmt* stmt);

  // Whose turn it is on the connection. When a thread's last hold goes no transaction may be
  // left open but a group's, or the next thread's statements would run inside it (checked in
  // debug builds).
  std::unique_ptr<ConnectionTurns> turns_;
  sqlite3* conn_;
  // Behind a pointer so that tuning the cache rebuilds the database alone, not its every user.
  std::unique_ptr<StatementCache> cache_;
  std::filesystem::path path_;
  std::string file_;
  // Shared with the readers handed out, which may outlive this database.
  std::shared_ptr<ReaderShelf> readers_;
  // The kept tables' builds in steps beside the company's use (db/kept_engine.h), while they
  // run; stopped before the connection closes.
  std::vector<std::unique_ptr<KeptBuild>> kept_builds_;
  // Copies the company connection's committed pages from the write-ahead log into the file on a
  // thread of its own (see database.cpp); none for a connection that is not a company's.
  std::unique_ptr<WalCheckpointer> checkpointer_;
};

inline constexpr int kBusyTimeoutMs = 5000;

}  // namespace velquorn::db
