#include "db/database.h"
#include "db/migrations/fresh_schema.h"

#include <sched.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <initializer_list>
#include <vector>
#include <cassert>

#include "db/books_functions.h"
#include "db/collation.h"
#include "db/connection_objects.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/perf_indexes.h"
#include "db/sqlite_memory.h"
#include "db/statement_cache.h"

namespace velquorn::db {

namespace {

DbError last_error(sqlite3* conn) {
  if (!conn) return DbError{SQLITE_NOMEM, "out of memory"};
  return DbError{sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)};
}

void close_connection(sqlite3* conn) {
  if (!conn) return;
  // Statements are finalised by their owners before this. One still open belongs either to an
  // owner that will finalise it later or to a virtual table's module, which finalises its own
  // when the table is disconnected at close: finalising it here would free it twice. The
  // connection is then closed to every other use and freed when the last one is finalised.
  sqlite3_close_v2(conn);
}

}  // namespace

// --- Connection ---------------------------------------------------------------------------

Connection::Connection(Database& db) : db_(&db) { db.turns_->acquire(); }

Connection::~Connection() {
  if (held_) db_->turns_->release(db_->conn_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (sqlite3_stmt* cached = db_->take_cached(sql)) return Statement(db_, cached, std::string(sql));
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_->conn_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(from_db_error(last_error(db_->conn_)));
  }
  if (!stmt) return fail(AppError::database("empty SQL statement"));
  return Statement(db_, stmt, std::string(sql));
}

Status Connection::exec(std::string_view sql) {
  const std::string text(sql);
  char* err = nullptr;
  const int rc = sqlite3_exec(db_->conn_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    DbError e{sqlite3_extended_errcode(db_->conn_), err ? err : sqlite3_errstr(rc)};
    sqlite3_free(err);
    return fail(from_db_error(e));
  }
  return {};
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_->conn_); }
int Connection::changes() const { return sqlite3_changes(db_->conn_); }
std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_->conn_); }
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_->conn_) == 0; }
sqlite3* Connection::raw() const { return db_->conn_; }

// --- Transaction --------------------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& conn, std::string_view begin_sql) {
  ConnectionTurns& turns = *conn.db_->turns_;
  auto member = turns.enter_transaction(conn.raw(), std::string(begin_sql).c_str());
  if (!member) return fail(member.error());
  if (*member || conn.in_transaction()) {
    static std::atomic<std::uint64_t> counter{0};
    std::string name = fmt::format("vq_sp_{}", counter.fetch_add(1));
    if (auto r = conn.exec("SAVEPOINT " + name); !r) {
      turns.leave_transaction(conn.raw());
      return fail(r.error());
    }
    return Transaction(conn, std::move(name), *member);
  }
  if (auto r = conn.exec(begin_sql); !r) {
    turns.leave_transaction(conn.raw());
    return fail(r.error());
  }
  return Transaction(conn, {}, false);
}

Transaction::Transaction(Connection& conn, std::string savepoint, bool member)
    : conn_(&conn), savepoint_(std::move(savepoint)), member_(member) {}

Transaction::Transaction(Transaction&& o) noexcept
    : conn_(o.conn_), savepoint_(std::move(o.savepoint_)), member_(o.member_), open_(o.open_) {
  o.open_ = false;
}

Status Transaction::commit() {
  if (!open_) return fail(AppError::database("transaction already finished"));
  auto r = savepoint_.empty() ? conn_->exec("COMMIT") : conn_->exec("RELEASE " + savepoint_);
  if (!r) return r;
  open_ = false;
  ConnectionTurns& turns = *conn_->db_->turns_;
  if (member_) return turns.finish_member(conn_->raw());
  turns.leave_transaction(conn_->raw());
  return r;
}

Transaction::~Transaction() {
  if (!open_) return;
  if (savepoint_.empty()) {
    (void)conn_->exec("ROLLBACK");
  } else {
    (void)conn_->exec("ROLLBACK TO " + savepoint_);
    (void)conn_->exec("RELEASE " + savepoint_);
  }
  conn_->db_->turns_->leave_transaction(conn_->raw());
}

// --- checkpoints ----------------------------------------------------------------------------

// Every commit of the company's connection is made durable by syncing the write-ahead log; now
// and then the pages gathered in the log must also be copied into the file itself and that file
// synced (a checkpoint). SQLite does that inside the commit that passes its threshold, on the
// committing thread and while every other request waits for the connection: with several users
// posting at once, each such commit stalled them all for the time of copying a thousand pages and
// two syncs. Most of the copying runs here instead, on a connection and a thread of its own, while
// the company's connection goes on committing: a passive checkpoint copies what no reader still
// needs and never waits for a writer.
//
// Copying alone does not let the log start over. SQLite writes from the log's start again only
// when a write begins with every page of the log already copied, and under steady posting the
// next commit always lands before the thread is through: the log grew to 16,000 pages before a
// commit copied them all itself, and commits into so long a log ran about a fifth slower. So
// once the log has passed a bound, the committing connection, still holding the write's hold,
// copies what the thread left itself: the next write then finds every page copied and starts the
// log over. The thread runs ahead of the bound, so that mostly only the last few commits' pages
// are copied under the hold.
class WalCheckpointer {
 public:
  // The connection is opened here and kept for the company's life, so that the files a company
  // holds open stay the same whatever it has written; only the thread comes and goes.
  explicit WalCheckpointer(const std::string& file) {
    if (auto opened = Database::open_beside(file)) own_ = std::move(*opened);
    else failed_ = true;
  }
  ~WalCheckpointer() {
    {
      std::lock_guard g(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  // SQLite's hook after each commit of the connection, with the pages now in its log. It runs
  // inside the commit, on the company's connection, so it is only ever run by one thread at once.
  static int after_commit(void* self, sqlite3* conn, const char* schema, int pages) {
    auto& c = *static_cast<WalCheckpointer*>(self);
    if (pages < c.nudged_at_) c.nudged_at_ = 0;  // the log has started over
    if (pages < kPagesBeforeThread) return SQLITE_OK;
    if (pages >= kPagesBeforeRestart) {
      c.copy_the_rest(conn, schema, pages >= 2 * kPagesBeforeRestart);
      return SQLITE_OK;
    }
    // Every commit past the threshold would wake the thread: a wake inside the commit, whose
    // thread the scheduler then often sets aside for the one woken, with the connection still
    // held and every other request waiting. It is woken once the log has grown by a step since.
    if (c.nudged_at_ != 0 && pages < c.nudged_at_ + kPagesBetweenNudges) return SQLITE_OK;
    c.nudged_at_ = pages;
    if (!c.nudge()) (void)sqlite3_wal_checkpoint_v2(conn, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }

 private:
  // Past this many pages (about 4 MiB of log at 4 KiB a page, SQLite's own threshold) the
  // committing connection copies the pages left, so that the log starts over.
  static constexpr int kPagesBeforeRestart = 1000;
  // The thread starts copying halfway there.
  static constexpr int kPagesBeforeThread = kPagesBeforeRestart / 2;
  // A few entries' worth of pages between two wakes of the thread.
  static constexpr int kPagesBetweenNudges = kPagesBeforeRestart / 4;

  // A thread with nothing to copy for this long ends: a company that is only read holds no
  // thread for it.
  static constexpr auto kIdleBeforeEnd = std::chrono::seconds(1);

  // The committing connection's own passive checkpoint. While the thread is copying, two
  // checkpoints cannot run at once (the second would give up at once, copying nothing): the
  // commit leaves it to the next one, unless the log has grown far past the bound, when it waits
  // for the thread to be through. A reader still on older pages is never waited for: a passive
  // checkpoint copies only what no reader needs, and the log starts over once the reader is done.
  void copy_the_rest(sqlite3* conn, const char* schema, bool wait_for_thread) {
    {
      std::unique_lock g(mutex_);
      wanted_ = false;
      if (copying_) {
        if (!wait_for_thread) return;
        through_.wait(g, [this] { return !copying_; });
      }
    }
    (void)sqlite3_wal_checkpoint_v2(conn, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  // Wakes the thread (started when none runs); false when it cannot run.
  bool nudge() {
    std::lock_guard g(mutex_);
    if (failed_) return false;
    wanted_ = true;
    if (!running_) {
      // A thread that ended has left the lock for good; only its return is left to wait for.
      if (thread_.joinable()) thread_.join();
      running_ = true;
      thread_ = std::thread([this] { loop(); });
    }
    wake_.notify_one();
    return true;
  }

  void loop() {
    sqlite3* conn = own_->lock().raw();
    std::unique_lock g(mutex_);
    for (;;) {
      if (!wake_.wait_for(g, kIdleBeforeEnd, [this] { return wanted_ || stop_; }) || stop_) break;
      wanted_ = false;
      copying_ = true;
      g.unlock();
      (void)sqlite3_wal_checkpoint_v2(conn, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      g.lock();
      copying_ = false;
      through_.notify_all();
    }
    running_ = false;
  }

  std::unique_ptr<Database> own_;
  // The log's pages at the last wake, 0 since it started over; touched by after_commit alone.
  int nudged_at_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable through_;
  bool wanted_ = false;
  bool copying_ = false;
  bool stop_ = false;
  bool failed_ = false;
  bool running_ = false;
  std::thread thread_;
};

// --- Database -----------------------------------------------------------------------------

// The readers kept open beside a database.
struct ReaderShelf {
  std::mutex mutex;
  bool closed = false;
  std::vector<std::unique_ptr<Database>> kept;
};

namespace {
// As many as the most that read at once (a long register's stretches, one per core up to eight).
constexpr std::size_t kKeptReaders = 8;
}  // namespace

Database::Database(sqlite3* conn, std::filesystem::path path)
    : turns_(std::make_unique<ConnectionTurns>()), conn_(conn), cache_(std::make_unique<StatementCache>()),
      path_(std::move(path)),
      readers_(std::make_shared<ReaderShelf>()) {
  // The name SQLite resolved, not the one given: a temporary or in-memory database has none.
  if (const char* name = sqlite3_db_filename(conn_, "main")) file_ = name;
}

void ReaderReturn::operator()(Database* reader) const {
  // Declared first, so a reader not kept is closed after the shelf's lock is let go.
  std::unique_ptr<Database> owned(reader);
  if (!owned || !shelf) return;
  // Only a connection as it was handed out is kept: nothing watching its steps, no transaction
  // left open for the next one to read inside.
  sqlite3_progress_handler(owned->conn_, 0, nullptr, nullptr);
  if (sqlite3_get_autocommit(owned->conn_) == 0) return;
  // What is kept is its schema, read once; the pages it read would only hold memory meanwhile.
  sqlite3_db_release_memory(owned->conn_);
  std::lock_guard g(shelf->mutex);
  if (shelf->closed || shelf->kept.size() >= kKeptReaders) return;
  shelf->kept.push_back(std::move(owned));
}

unsigned usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

ReaderSource Connection::readers() const { return db_->readers(); }

ReaderSource Database::readers() const {
  ReaderSource source;
  source.shelf_ = readers_;
  source.file_ = file_;
  return source;
}

std::expected<Reader, DbError> ReaderSource::take() const {
  {
    std::lock_guard g(shelf_->mutex);
    if (shelf_->closed) return std::unexpected(DbError{SQLITE_MISUSE, "the database is closed"});
    if (!shelf_->kept.empty()) {
      Reader kept(shelf_->kept.back().release(), ReaderReturn{shelf_});
      shelf_->kept.pop_back();
      return kept;
    }
  }
  auto opened = Database::open_reader(file_);
  if (!opened) return std::unexpected(opened.error());
  return Reader(opened->release(), ReaderReturn{shelf_});
}

Database::~Database() {
  // A build beside the company's use stops first: it waits for this connection to finish.
  kept_builds_.clear();
  // The readers kept beside it go first; one still out is closed when it is handed back.
  std::vector<std::unique_ptr<Database>> readers;
  {
    std::lock_guard g(readers_->mutex);
    readers_->closed = true;
    readers.swap(readers_->kept);
  }
  readers.clear();
  turns_->acquire();
  if (checkpointer_) {
    sqlite3_wal_hook(conn_, nullptr, nullptr);
    checkpointer_.reset();
  }
  cache_->clear();
  close_connection(conn_);
  conn_ = nullptr;
  turns_->release(nullptr);
}

sqlite3_stmt* Database::take_cached(std::string_view sql) { return cache_->take(sql); }

void Database::give_back(std::string sql, sqlite3_stmt* stmt) {
  const Connection held(*this);
  cache_->give_back(std::move(sql), stmt);
}

std::expected<std::unique_ptr<Database>, DbError> Database::open(
    const std::filesystem::path& path) {
  return open(path, Options{});
}

namespace {

// A change made inside another (a service's own transaction within the host's, which becomes a
// savepoint) keeps the pages it touches in a sub-journal. SQLite moves that journal to a temp
// file past 64 KiB, which a journal entry with its lines, indexes and month totals passes: every
// such change then created, wrote and deleted a file. Sub-journals stay in memory instead (-1).
// A positive threshold would not do: SQLite then allocates the whole threshold as the journal's
// first block for every statement that opens one, which made every write inside a transaction
// pay for a block of that size. A sub-journal holds each page a change touches once, so it stays
// the size of the change. It can only be set before SQLite starts, so it is set as the program
// starts, before anything opens a file.
constexpr int kSubJournalInMemory = -1;
[[maybe_unused]] const int sub_journals_in_memory = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kSubJournalInMemory);
// SQLite counts the memory it holds for a heap limit and figures the program never sets or reads:
// every block it takes or frees then takes a lock of the whole library and asks the block's size.
// The library this program runs on has no lookaside memory, so its parser and every statement
// run (a trigger's program, a row's record) ask malloc for many small blocks: the count cost a
// posting about a tenth of its time. Likewise set before SQLite starts.
[[maybe_unused]] const int memory_uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
// Every page cache SQLite opens takes room for its first twenty pages in one block as its first
// page is asked for. That is worth it for a file's cache, but a statement's temporary table (a
// sort, an IN list, rows a trigger's insert reads back) opens a cache of its own for a page or
// two, and every one of them then asked malloc for, and gave back, some 90 KB: a block too large
// for malloc's quick lists, split off and merged back each time. Pages are taken one at a time
// instead. Likewise set before SQLite starts.
[[maybe_unused]] const int page_caches_unbulked = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
// Likewise before SQLite starts (see sqlite_memory.h).
[[maybe_unused]] const int sqlite_memory = use_program_sqlite_memory();

// A connection to `name` as every connection of the program has it: extended result codes, the
// busy wait, the collation and the cents function; `pragmas` run on it before it is handed back.
std::expected<sqlite3*, DbError> open_connection(const std::string& name, int flags,
                                                 std::initializer_list<const char*> pragmas) {
  if (name.find('\0') != std::string::npos)
    return std::unexpected(DbError{SQLITE_MISUSE, "the database path contains a NUL character"});
  sqlite3* conn = nullptr;
  const auto failed = [&] {
    DbError e = last_error(conn);
    close_connection(conn);
    return std::unexpected(e);
  };
  if (sqlite3_open_v2(name.c_str(), &conn, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return failed();
  sqlite3_extended_result_codes(conn, 1);
  sqlite3_busy_timeout(conn, kBusyTimeoutMs);
  for (const char* pragma : pragmas)
    if (sqlite3_exec(conn, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
  if (register_natural_sort(conn) != SQLITE_OK || register_cents_function(conn) != SQLITE_OK) return failed();
  return conn;
}

}  // namespace

std::expected<std::unique_ptr<Database>, DbError> Database::open(
    const std::filesystem::path& path, const Options& options) {
  auto opened = open_connection(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                                {"PRAGMA foreign_keys = ON;", "PRAGMA journal_mode = WAL;"});
  if (!opened) return std::unexpected(opened.error());
  sqlite3* conn = *opened;

  std::unique_ptr<Database> db(new Database(conn, path));
  if (!db->file_.empty()) {
    db->checkpointer_ = std::make_unique<WalCheckpointer>(db->file_);
    sqlite3_wal_hook(conn, &WalCheckpointer::after_commit, db->checkpointer_.get());
    // The company's own file alone: its writers are the ones who wait for each other's commits.
    db->turns_->allow_groups();
  }
  {
    auto c = db->lock();
    // A new file of the program's own schema starts from the steps' script (see
    // migrations/fresh_schema.h); the steps then add whatever came after the script.
    const bool own_schema = options.steps.data() == schema_steps().data() &&
                            options.steps.size() == schema_steps().size();
    if (own_schema && fresh_schema_version() > 0 &&
        static_cast<std::size_t>(fresh_schema_version()) <= options.steps.size()) {
      auto fresh = is_new_file(c);
      if (!fresh) return std::unexpected(DbError{SQLITE_ERROR, "migration failed: " + fresh.error().message});
      if (*fresh) {
        if (auto r = create_fresh_schema(c); !r)
          return std::unexpected(DbError{SQLITE_ERROR, "migration failed: " + r.error().message});
      }
    }
    if (auto r = apply_migrations(c, options.steps); !r) {
      // The handle's destructor finalises the cache and closes the connection.
      return std::unexpected(DbError{SQLITE_ERROR, "migration failed: " + r.error().message});
    }
    // Only on the full schema: an upgrade test's partial one may lack their tables. A file on
    // which they cannot be made still opens; its answers are the same, only slower.
    if (own_schema) {
      // The connection's own triggers and views are made together once every module has said
      // which it keeps (db/connection_objects.h).
      GatheredObjects objects(c);
      (void)ensure_perf_indexes(c);
      // The tables kept beside the books. Those built in steps are read by every report, so a
      // file that cannot have them does not open; without another, its readers read the books,
      // only slower.
      if (auto r = open_kept_tables(*db, program_kept_tables()); !r)
        return std::unexpected(DbError{SQLITE_ERROR, "kept tables: " + r.error().message});
      if (auto r = objects.make(); !r) return std::unexpected(DbError{SQLITE_ERROR, r.error().message});
    }
  }
  return db;
}

std::expected<std::unique_ptr<Database>, DbError> Database::open_reader(const std::string& file) {
  if (file.empty()) return std::unexpected(DbError{SQLITE_MISUSE, "the database has no file to read beside it"});
  // A file name as SQLite resolved it, so not read as a URI.
  auto opened = open_connection(file, SQLITE_OPEN_READONLY, {});
  if (!opened) return std::unexpected(opened.error());
  return std::unique_ptr<Database>(new Database(*opened, file));
}

std::expected<std::unique_ptr<Database>, DbError> Database::open_beside(const std::string& file) {
  if (file.empty()) return std::unexpected(DbError{SQLITE_MISUSE, "the database has no file to work beside it"});
  auto opened = open_connection(file, SQLITE_OPEN_READWRITE, {});
  if (!opened) return std::unexpected(opened.error());
  return std::unique_ptr<Database>(new Database(*opened, file));
}

}  // namespace velquorn::db
