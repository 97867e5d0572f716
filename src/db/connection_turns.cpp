#include "db/connection_turns.h"

#include <sqlite3.h>

#include <cassert>
#include <string>
#include <utility>

namespace velquorn::db {

namespace {

thread_local bool grouped_writes = false;

AppError sqlite_failure(sqlite3* conn, int rc) {
  return from_db_error(DbError{sqlite3_extended_errcode(conn), rc == SQLITE_OK ? "" : sqlite3_errmsg(conn)});
}

AppError taken_back() {
  return AppError::database(
      "The change was not saved: the database took back the transaction it was written in. Try again.");
}

}  // namespace

GroupedWrites::GroupedWrites(bool on) : previous_(std::exchange(grouped_writes, on)) {}
GroupedWrites::~GroupedWrites() { grouped_writes = previous_; }
bool GroupedWrites::marked() { return grouped_writes; }

void ConnectionTurns::acquire() {
  // A service inside another's hold: most takes of a posting are these.
  if (mine()) {
    ++depth_;
    return;
  }
  std::unique_lock g(mutex_);
  const bool marked = groups_ && GroupedWrites::marked();
  std::size_t& waiting = marked ? marked_waiting_ : others_waiting_;
  ++waiting;
  (marked ? marked_turn_ : other_turn_).wait(g, [&] {
    if (!free()) return false;
    if (group_) return marked && group_->turns < kTurnsPerGroup;
    return returning_ == 0 && !(marked && others_first_);
  });
  --waiting;
  owner_ = std::this_thread::get_id();
  depth_ = 1;
  transactions_ = 0;
  if (group_) ++group_->turns;
  if (!marked) others_first_ = false;
}

void ConnectionTurns::release(sqlite3* conn) {
  assert(mine() && depth_ > 0);
  if (--depth_ > 0) return;
  std::unique_lock g(mutex_);
  if (group_ && conn) {
    if (lost(conn)) {
      close_group(fail(taken_back()));
    } else if (can_hand_on()) {
      // The group stays open for the marked thread waiting; the transaction with it.
      owner_ = std::thread::id();
      pass_on();
      return;
    } else {
      close_group(commit_group(g, conn));
    }
  }
  assert((!conn || sqlite3_get_autocommit(conn) != 0) &&
         "a transaction outlived the database lock's outermost hold");
  owner_ = std::thread::id();
  transactions_ = 0;
  pass_on();
}

Result<bool> ConnectionTurns::enter_transaction(sqlite3* conn, const char* begin_sql) {
  const bool outermost = transactions_++ == 0;
  if (!groups_ || !outermost || !GroupedWrites::marked()) return false;
  std::unique_lock g(mutex_);
  if (group_ && lost(conn)) close_group(fail(taken_back()));
  if (group_) return true;
  // A transaction the thread began by hand holds its own writes: they are not a group's.
  if (sqlite3_get_autocommit(conn) == 0) return false;
  g.unlock();
  const int rc = sqlite3_exec(conn, begin_sql, nullptr, nullptr, nullptr);
  g.lock();
  if (rc != SQLITE_OK) {
    --transactions_;
    return fail(sqlite_failure(conn, rc));
  }
  group_ = std::make_shared<Group>();
  group_->turns = 1;
  return true;
}

void ConnectionTurns::leave_transaction(sqlite3* conn) {
  --transactions_;
  if (!group_) return;
  std::lock_guard g(mutex_);
  // A member whose write made SQLite take the whole transaction back takes the group with it.
  if (group_ && lost(conn)) close_group(fail(taken_back()));
}

Status ConnectionTurns::finish_member(sqlite3* conn) {
  std::unique_lock g(mutex_);
  --transactions_;
  const std::shared_ptr<Group> group = group_;
  if (!group) return fail(taken_back());
  ++group->members;
  if (lost(conn)) {
    Status outcome = fail(taken_back());
    close_group(outcome);
    return outcome;
  }
  if (can_hand_on()) {
    ++group->parked;
    const int depth = park();
    take_back(g, depth);
    assert(group->done);
    return group->outcome;
  }
  Status outcome = commit_group(g, conn);
  close_group(outcome);
  return outcome;
}

std::size_t ConnectionTurns::marked_waiting() const {
  std::lock_guard g(mutex_);
  return marked_waiting_;
}

std::size_t ConnectionTurns::others_waiting() const {
  std::lock_guard g(mutex_);
  return others_waiting_;
}

bool ConnectionTurns::can_hand_on() const {
  return group_ && marked_waiting_ > 0 && group_->turns < kTurnsPerGroup;
}

Status ConnectionTurns::commit_group(std::unique_lock<std::mutex>& g, sqlite3* conn) {
  const bool anything = group_->members > 0;
  // The connection stays this thread's meanwhile; only those asking whose turn it is go on.
  g.unlock();
  Status outcome;
  if (!anything) {
    (void)sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
  } else if (const int rc = sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    outcome = fail(sqlite_failure(conn, rc));
    // A COMMIT refused with the transaction still open (a deferred constraint, a busy file)
    // leaves it to be taken back: none of the group's writes may stay behind for the next turn.
    if (sqlite3_get_autocommit(conn) == 0) (void)sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  g.lock();
  return outcome;
}

void ConnectionTurns::close_group(Status outcome) {
  group_->outcome = std::move(outcome);
  group_->done = true;
  returning_ += group_->parked;
  group_.reset();
  if (others_waiting_ > 0) others_first_ = true;
  // Nobody is woken yet: the closing thread holds the connection, and the members parked in the
  // group wait to have it back; they are woken one by one as it is let go.
}

bool ConnectionTurns::lost(sqlite3* conn) { return group_ && sqlite3_get_autocommit(conn) != 0; }

int ConnectionTurns::park() {
  const int depth = depth_;
  owner_ = std::thread::id();
  depth_ = 0;
  pass_on();
  return depth;
}

void ConnectionTurns::take_back(std::unique_lock<std::mutex>& g, int depth) {
  // With no group open, the one this thread was parked in has closed and its outcome is set.
  return_turn_.wait(g, [&] { return free() && !group_; });
  --returning_;
  owner_ = std::this_thread::get_id();
  depth_ = depth;
  transactions_ = 0;
}

void ConnectionTurns::pass_on() {
  if (group_) {
    // Only a marked thread may join the open group; any one of them can.
    if (can_hand_on()) marked_turn_.notify_one();
    return;
  }
  if (returning_ > 0) {
    // The closed group's members go first; until the last is back nobody else may have it.
    return_turn_.notify_one();
    return;
  }
  // Both kinds may be free to go; waking one of each lets them race for it as they always did.
  if (others_waiting_ > 0) other_turn_.notify_one();
  if (marked_waiting_ > 0 && !others_first_) marked_turn_.notify_one();
}

}  // namespace velquorn::db
