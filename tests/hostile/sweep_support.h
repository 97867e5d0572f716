#pragma once
// What the hostile sweeps share: the variants of a call made from the description of its
// arguments, the books the calls meet, the judges of a refusal and of what a call changed, the
// thread that runs each call under a time limit, and the throw-away installation the calls run in.
// The local sweep calls the page's commands with them (command_sweep_test.cpp); the host sweep
// calls the host's remote operations (host_sweep_test.cpp).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <openssl/evp.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "common/json.h"
#include "db/database.h"
#include "platform/restart.h"
#include "support/company_fixture.h"
#include "support/https_server.h"

// SQLite declares its pre-update hook only to builds that say they enable it; the system's library
// has it. Weak, so that a library built without it still links, and the readings are then whole.
extern "C" __attribute__((weak)) void* sqlite3_preupdate_hook(
    sqlite3* db, void (*on_change)(void*, sqlite3*, int, const char*, const char*, sqlite3_int64, sqlite3_int64),
    void* context);

namespace velquorn::sweep {

namespace fs = std::filesystem;

// A call that takes longer than this is taken to hang.
inline constexpr auto kCallLimit = std::chrono::seconds(20);
// Deep enough that a recursive copy, comparison or write of it ends a thread's stack.
inline constexpr std::size_t kPastTheLimit = 5000;

// A value nested `depth` deep: lists in lists, or objects each holding the next under "a".
json nested(std::size_t depth, bool objects);

// A value as a report names it: its first 40 characters of JSON.
std::string shown(const json& v);

// Whether an argument or field names a date, and so also takes texts that are not real days.
bool looks_like_date(std::string_view key);

// A value the argument accepts, so that the other arguments' variants reach their own checks.
json plausible(const app::ArgSpec& a);

// One call of a sweep: how its payload was made, and the payload (JSON, or raw bytes).
//
// A value nested past the limit, or a long list of records, costs more to make (and to free) than
// most calls take to refuse it, and the sweep sends the same few to every argument of every
// command. Each is made once per process and lent: the payload holds null at `at` until a
// LentValue puts the value there for the call, and takes it back afterwards. A lent value lives
// as long as the process and is the same whenever it is lent: what a refusal is checked against
// is found in it once.
struct Call {
  std::string what;
  std::variant<json, std::string> payload;
  json* lent = nullptr;
  json::json_pointer at = json::json_pointer();
};

// The call's lent value in its place in `payload` (the call's own, or the one it was moved into)
// for as long as this lives.
class LentValue {
 public:
  LentValue(const Call& call, std::variant<json, std::string>& payload) : call_(call), payload_(payload) {
    if (call_.lent) std::get<json>(payload_)[call_.at] = std::move(*call_.lent);
  }
  ~LentValue() {
    if (call_.lent) *call_.lent = std::move(std::get<json>(payload_)[call_.at]);
  }
  LentValue(const LentValue&) = delete;
  LentValue& operator=(const LentValue&) = delete;

 private:
  const Call& call_;
  std::variant<json, std::string>& payload_;
};

// The hostile calls for arguments so described: raw bytes, payloads that are not objects, lists
// nested past the limit, no arguments, unknown keys; then for each argument missing, nested past
// the limit, of every other JSON kind, huge and negative numbers, huge and broken-UTF-8 texts,
// impossible dates; a record's fields and its lists' elements the same way, field by field.
//
// The sizes of the huge values. A huge text for a command's own arguments, where a refusal must not
// echo it; inside records a value that is accepted is stored and then read back by every later
// listing, so there a smaller one does the same work without making the sweep slower with every
// call. A long list is sent once per list field, to find work that grows badly with its length.
struct Sizes {
  std::size_t argument_text = std::size_t{1} << 20;
  std::size_t field_text = std::size_t{64} << 10;
  std::size_t long_list = 5000;
  // Whether a record's fields, and its lists' elements, are swept one by one.
  bool record_fields = true;
};
std::vector<Call> variants(std::span<const app::ArgSpec> args, const Sizes& sizes = {});

// The tables whose rows a call changed and committed. A change rolled back with its transaction is
// forgotten; that is how a refused call is meant to end.
class CommittedWrites {
 public:
  explicit CommittedWrites(sqlite3* conn) : conn_(conn) {
    sqlite3_update_hook(conn_, &CommittedWrites::on_row, this);
    sqlite3_commit_hook(conn_, &CommittedWrites::on_commit, this);
    sqlite3_rollback_hook(conn_, &CommittedWrites::on_rollback, this);
  }
  ~CommittedWrites() {
    sqlite3_update_hook(conn_, nullptr, nullptr);
    sqlite3_commit_hook(conn_, nullptr, nullptr);
    sqlite3_rollback_hook(conn_, nullptr, nullptr);
  }
  CommittedWrites(const CommittedWrites&) = delete;
  CommittedWrites& operator=(const CommittedWrites&) = delete;

  // The tables committed since the last take.
  std::set<std::string> take() {
    std::set<std::string> out = std::move(committed_);
    committed_.clear();
    pending_.clear();
    return out;
  }

 private:
  static void on_row(void* self, int, const char*, const char* table, sqlite3_int64) {
    static_cast<CommittedWrites*>(self)->pending_.insert(table);
  }
  static int on_commit(void* self) {
    auto* w = static_cast<CommittedWrites*>(self);
    w->committed_.merge(w->pending_);
    w->pending_.clear();
    return 0;
  }
  static void on_rollback(void* self) { static_cast<CommittedWrites*>(self)->pending_.clear(); }

  sqlite3* conn_;
  std::set<std::string> pending_, committed_;
};

// What the company holds: a digest of each table's rows (rowid and every column, in the table's
// own order), the schema's included under "sqlite_schema". The hooks above see the rows this
// connection commits; these see every change that reaches the file, however it got there.
//
// Reading every row is dear once the books have grown, so the digests are read again only when
// the file may have changed since they were last read: this connection both changed a row
// (SQLite counts every row an INSERT, UPDATE or DELETE touched, also when it was rolled back
// later) and committed (the pager's data version, which a rollback leaves as it was, while a
// write that touched no row moves it), so that a refused call that rolled back what it wrote
// costs no reading; another connection committed (data_version); the schema moved
// (schema_version); or the file or its write-ahead log changed on disk. With none of these moved
// the contents are the ones last read, so the comparison stays exact.
//
// When only this connection's own writes moved them, only the tables it wrote are read again.
// SQLite's pre-update hook names the table of every row change this connection makes, before it
// is made: those of triggers and foreign-key actions, of tables without rowids, the rows a
// REPLACE removes, and a DELETE of every row (the hook turns off the shortcut that empties a
// table without visiting its rows). It names no change to SQLite's own tables (the
// AUTOINCREMENT counters, the statistics), so those are read again at every reading. A table
// named is read again even if its change was rolled back, which costs a reading, never a miss;
// and anything else that moved (another connection, the schema, a reading taken within a
// transaction since rolled back) reads every table.
//
// It is asked before and after each of tens of thousands of calls, so its statements are
// compiled once: the versions' read for as long as it lives, the tables' reads until the schema's own
// digest moves.
class CompanyContent {
 public:
  using Digests = std::map<std::string, std::string>;

  explicit CompanyContent(db::Database& db) : db_(db), files_{db.path(), fs::path(db.path()) += "-wal"} {
    watch_writes();
  }
  ~CompanyContent() {
    unwatch_writes();
    forget_statements();
  }
  CompanyContent(const CompanyContent&) = delete;
  CompanyContent& operator=(const CompanyContent&) = delete;

  // The digests now, shared: kept as they are until the file may have changed.
  std::shared_ptr<const Digests> read() {
    // Under the database's lock, as every reader of the connection.
    auto c = db_.lock();
    sqlite3* conn = c.raw();
    Marks now = marks(conn);
    if (!digests_ || now.moved_since(marks_)) {
      const auto started = std::chrono::steady_clock::now();
      if (digests_ && watching_ && now.only_own_rows_moved_since(marks_)) {
        digests_ = std::make_shared<const Digests>(read_written(conn, *digests_));
        ++partial_reads_;
      } else {
        digests_ = std::make_shared<const Digests>(read_all(conn));
      }
      seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      ++reads_;
      marks_ = std::move(now);
      // The reading holds every row this connection had changed; a reading taken within a
      // transaction is read whole next time, so its own writes may be forgotten too.
      written_.clear();
    } else if (!now.open) {
      // Rows changed and rolled back, or a commit that changed none: the reading still holds, and
      // from these marks on.
      marks_ = std::move(now);
      written_.clear();
    }
    return digests_;
  }
  std::size_t reads() const { return reads_; }
  // Of those, the readings of only the tables this connection wrote.
  std::size_t partial_reads() const { return partial_reads_; }
  double seconds() const { return seconds_; }

  // At a sweep's end: says what the readings cost, and holds the last one, most of its tables
  // carried over from reading to reading, to a reading of every table.
  void close_sweep() {
    std::printf("the company's contents read %zu times (%zu of them only the tables written), in %.1f s\n", reads_,
                partial_reads_, seconds_);
    const auto kept = read();
    EXPECT_EQ(changed(*kept, *CompanyContent(db_).read()), std::vector<std::string>{})
        << "tables whose readings drifted from the company's contents";
  }

  // The tables whose digests differ between two readings.
  static std::vector<std::string> changed(const Digests& before, const Digests& after) {
    std::vector<std::string> out;
    // The same reading, handed out twice because nothing moved in between.
    if (&before == &after) return out;
    for (const auto& [table, digest] : after) {
      const auto was = before.find(table);
      if (was == before.end() || was->second != digest) out.push_back(table);
    }
    for (const auto& [table, digest] : before)
      if (!after.contains(table)) out.push_back(table);
    return out;
  }

 private:
  struct Marks {
    std::int64_t changes = 0, data_version = 0, schema_version = 0;
    unsigned int commits = 0;
    bool open = false;  // a transaction of this connection is open
    std::array<std::pair<std::uintmax_t, std::int64_t>, 2> files{};  // size and time of each

    // Whether the contents may differ from those when `last` was taken. Within a transaction what
    // this connection changed is read as it stands, committed or not; a reading taken within one
    // is not kept past it, as the transaction may have been rolled back since.
    bool moved_since(const Marks& last) const {
      return (changes != last.changes && (open || commits != last.commits)) || last.open ||
             data_version != last.data_version || schema_version != last.schema_version || files != last.files;
    }
    // Whether what moved since `last` is this connection's own row changes alone (the files move
    // with its commits), so that the tables it named are all that may differ.
    bool only_own_rows_moved_since(const Marks& last) const {
      return changes != last.changes && !last.open && data_version == last.data_version &&
             schema_version == last.schema_version;
    }
  };

  // Told before each row change this connection makes, of whatever table: the tables are noted.
  // Several readers may watch one connection (the hook is one per connection), so each passes
  // the change on to the one it displaced.
  static void on_change(void* self, sqlite3*, int, const char* db_name, const char* table, sqlite3_int64,
                        sqlite3_int64) {
    auto* c = static_cast<CompanyContent*>(self);
    if (std::string_view(db_name) == "main") c->written_.insert(table);
    if (c->displaced_) on_change(c->displaced_, nullptr, 0, db_name, table, 0, 0);
  }

  void watch_writes() {
    if (!sqlite3_preupdate_hook) return;  // a SQLite without the hook: every reading is whole
    auto c = db_.lock();
    conn_ = c.raw();
    displaced_ = sqlite3_preupdate_hook(conn_, &CompanyContent::on_change, this);
    watching_ = true;
  }
  void unwatch_writes() {
    if (!watching_) return;
    auto c = db_.lock();
    sqlite3_preupdate_hook(conn_, displaced_ ? &CompanyContent::on_change : nullptr, displaced_);
  }

  // A statement compiled once and kept: reset after every use, so that it holds no read open.
  static sqlite3_stmt* compiled(sqlite3* conn, sqlite3_stmt*& kept, const std::string& sql) {
    if (!kept && sqlite3_prepare_v3(conn, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot read the company: " << sqlite3_errmsg(conn) << " in " << sql;
      sqlite3_finalize(kept);
      kept = nullptr;
    }
    return kept;
  }

  Marks marks(sqlite3* conn) {
    Marks m;
    m.changes = sqlite3_total_changes64(conn);
    m.open = !sqlite3_get_autocommit(conn);
    // The pragmas first: their read is when the pager learns of another connection's commit.
    // Both in one statement, so in one read: each read takes and gives back the file's locks.
    m.data_version = m.schema_version = -1;
    if (sqlite3_stmt* st = compiled(conn, versions_,
                                    "SELECT d.data_version, s.schema_version "
                                    "FROM pragma_data_version AS d, pragma_schema_version AS s")) {
      if (sqlite3_step(st) == SQLITE_ROW) {
        m.data_version = sqlite3_column_int64(st, 0);
        m.schema_version = sqlite3_column_int64(st, 1);
      }
      sqlite3_reset(st);
    }
    if (sqlite3_file_control(conn, "main", SQLITE_FCNTL_DATA_VERSION, &m.commits) != SQLITE_OK)
      ADD_FAILURE() << "cannot ask the company's data version: " << sqlite3_errmsg(conn);
    // Asked before and after every call: the names are made once, and each file is asked once
    // for both its size and its time.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      struct stat st {};
      if (::stat(files_[i].c_str(), &st) == 0)
        m.files[i] = {static_cast<std::uintmax_t>(st.st_size),
                      std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    return m;
  }

  // One table's rows as a SHA-256 digest, each value tagged with its storage class.
  static std::string digest_of(sqlite3* conn, sqlite3_stmt*& kept, const std::string& sql) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    if (sqlite3_stmt* st = compiled(conn, kept, sql)) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(st);
        for (int i = 0; i < columns; ++i) {
          const unsigned char type = static_cast<unsigned char>(sqlite3_column_type(st, i));
          EVP_DigestUpdate(ctx, &type, 1);
          if (type == SQLITE_INTEGER) {
            const auto v = sqlite3_column_int64(st, i);
            EVP_DigestUpdate(ctx, &v, sizeof v);
          } else if (type == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(st, i);
            EVP_DigestUpdate(ctx, &v, sizeof v);
          } else if (type != SQLITE_NULL) {
            const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(st, i)
                                                    : static_cast<const void*>(sqlite3_column_text(st, i));
            const std::uint64_t size = static_cast<std::uint64_t>(sqlite3_column_bytes(st, i));
            EVP_DigestUpdate(ctx, &size, sizeof size);
            if (size) EVP_DigestUpdate(ctx, bytes, size);
          }
        }
      }
      sqlite3_reset(st);
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, out, &length);
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<const char*>(out), length);
  }

  // The tables and the statement that reads each, for the schema as it is now.
  struct Table {
    std::string name, sql;
    sqlite3_stmt* read = nullptr;
  };

  void forget_statements() {
    for (auto& t : tables_) sqlite3_finalize(t.read);
    tables_.clear();
    sqlite3_finalize(schema_read_);
    schema_read_ = nullptr;
    sqlite3_finalize(versions_);
    versions_ = nullptr;
  }

  void list_tables(sqlite3* conn) {
    for (auto& t : tables_) sqlite3_finalize(t.read);
    tables_.clear();
    // Virtual tables keep their rows in tables of their own, which are read like any other.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn,
                           "SELECT name, sql LIKE '%WITHOUT ROWID%' FROM sqlite_schema "
                           "WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name",
                           -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        // The names come from the schema itself; quoted as identifiers.
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string quoted = "\"";
        for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        quoted += '"';
        tables_.push_back({name, sqlite3_column_int(st, 1) == 0
                                     ? "SELECT rowid, * FROM " + quoted + " ORDER BY rowid"
                                     : "SELECT * FROM " + quoted});
      }
    sqlite3_finalize(st);
  }

  Digests read_all(sqlite3* conn) {
    Digests out;
    const std::string& schema = out["sqlite_schema"] =
        digest_of(conn, schema_read_, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    if (schema != listed_for_) {
      list_tables(conn);
      listed_for_ = schema;
    }
    for (auto& t : tables_) out[t.name] = digest_of(conn, t.read, t.sql);
    return out;
  }

  // The last reading, with the tables this connection has written since (and SQLite's own,
  // which no hook names) read again.
  Digests read_written(sqlite3* conn, const Digests& last) {
    Digests out = last;
    for (auto& t : tables_)
      if (written_.contains(t.name) || t.name.starts_with("sqlite_")) out[t.name] = digest_of(conn, t.read, t.sql);
    return out;
  }

  db::Database& db_;
  const std::array<fs::path, 2> files_;  // the file and its write-ahead log
  sqlite3* conn_ = nullptr;
  bool watching_ = false;
  void* displaced_ = nullptr;  // the reader that watched the connection before this one
  std::set<std::string> written_;
  std::vector<Table> tables_;
  std::string listed_for_;  // the schema's digest when the tables were listed
  sqlite3_stmt* schema_read_ = nullptr;
  sqlite3_stmt* versions_ = nullptr;  // the data and schema versions
  Marks marks_;
  std::shared_ptr<const Digests> digests_;
  std::size_t reads_ = 0, partial_reads_ = 0;
  double seconds_ = 0;
};

// The books the calls meet, made through the command table as the page makes them: customer 1
// with invoice 1, partly paid and past its due date, and estimate 1, past its expiry; vendor 1
// with an unpaid bill 1; employee 1; bank account 1.
void open_books(const app::CommandTable& table, const app::StateRegistry& states, db::Database& db);

// Puts invoice 1 and estimate 1 back to the statuses a list would refresh, so that every call
// finds those refreshes due.
void keep_refreshes_due(db::Database& db);

// A call's reply, or what it threw.
template <class Reply>
using Outcome = std::pair<Reply, std::string>;

// Runs each call on the caller's thread, while a watchdog thread gives up on a call that never
// answers. The calls were handed to a thread of their own before, one at a time, and each handoff
// woke two threads in turn: about a tenth of a sweep's processor time went to those wake-ups
// under the sanitizers. The watchdog is woken by no call: it sleeps until the running call's
// limit (or for a whole limit when none runs) and looks again, so a call costs two untaken locks.
template <class Reply>
class CallRunner {
 public:
  CallRunner() : watchdog_([this] { watch(); }) {}
  ~CallRunner() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    watchdog_.join();
  }
  CallRunner(const CallRunner&) = delete;
  CallRunner& operator=(const CallRunner&) = delete;

  // Runs `work` and answers what it answered. A call that does not answer within the limit ends
  // the process after saying which it was: nothing after it can be trusted.
  Outcome<Reply> run(const std::function<Outcome<Reply>()>& work, const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      running_ = &what;
      deadline_ = std::chrono::steady_clock::now() + kCallLimit;
    }
    Outcome<Reply> out = work();
    {
      std::lock_guard lock(mutex_);
      running_ = nullptr;
    }
    return out;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const auto now = std::chrono::steady_clock::now();
      // `running_` names a call still inside run(), whose caller waits for this lock to leave it.
      if (running_ && now >= deadline_) {
        ADD_FAILURE() << *running_ << " did not answer within the limit";
        std::fflush(nullptr);
        std::_Exit(1);
      }
      // A call begun meanwhile has a later limit than this wake-up: it is looked at again then.
      wake_.wait_until(lock, running_ ? deadline_ : now + kCallLimit, [&] { return stopping_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::string* running_ = nullptr;  // what the running call is, for the report
  std::chrono::steady_clock::time_point deadline_;
  bool stopping_ = false;
  std::thread watchdog_;  // last: it starts once the members it reads exist
};

// The sweeps grow with every command, so the test runner runs them in shards side by side:
// VELQUORN_SWEEP_SHARD="i/n" takes every n-th command from the i-th (0-based). Unset, or not of
// that form, everything is swept.
struct Shard {
  std::size_t index = 0, count = 1;
  bool takes(std::size_t position) const { return position % count == index; }
};
Shard sweep_shard();

// What is wrong with a refusal of `call`, whose payload now stands in `payload` (its own, or the
// one it was moved into) with its lent value in its place: empty when it is a short sentence of
// the program's own (no JSON library, SQLite or system text; no run of more than 40 characters of
// a value it was sent).
std::string refusal_fault(const std::string& text, const Call& call, const std::variant<json, std::string>& payload);

// What an accepted call stored in the tables it wrote that the page could not have sent: a text
// that is no date in a column a declared record reads as a date, or a text longer than the bound
// its field declares. Each fault names the table, the column and the row.
std::vector<std::string> stored_field_faults(db::Database& db, const std::set<std::string>& tables);

// The tables named, joined with commas.
std::string table_names(const std::vector<std::string>& changed, const std::set<std::string>& committed);

// A throw-away installation with the books above open, as the sweeps call commands in: its folder
// is the working folder (the files the commands write lie in it); the update check, the payment
// server and any host a client command names are on loopback, never elsewhere. The books are made
// once per process and copied into each test's installation.
class SweptCompany : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  test::TempDir dir_;
  std::filesystem::path cwd_;
  platform::RestartHook previous_hook_;
  int closed_socket_ = -1;
  std::uint16_t closed_port_ = 0;
  std::optional<test::HttpsServer> update_server_;
  app::StateRegistry states;
  std::shared_ptr<db::Database> db;
  const app::CommandTable table = app::build_command_table();
};

}  // namespace velquorn::sweep
