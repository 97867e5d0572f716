#pragma once
// Whose turn it is on a database's one connection, and the writes that share one durable commit.
//
// The connection is used by one thread at a time; that thread may take it again further down its
// stack (a service calling another). Every commit of the company's file waits for the disk, and
// with several users posting at once each posting used to pay for its own: the others waited
// behind it. Threads marked as running a write that may share (GroupedWrites) instead run their
// writes one after another inside one transaction, each in a savepoint of its own so that a
// failing one is taken back alone, and one COMMIT makes them all durable:
//
// - A marked thread's outermost transaction joins the open group (or opens one). When it commits,
//   its savepoint is released; if another marked thread waits for the connection, the turn is
//   handed to it and the first waits, not holding the connection, for the group's outcome.
//   Otherwise (or once the group has had its bound of turns, so that others are not kept waiting)
//   it commits the group and wakes every member with the outcome. Nobody is told their write
//   stands before the COMMIT that makes it durable; when that COMMIT fails, or SQLite takes the
//   whole transaction back under a later member (a full disk, a trigger's RAISE(ROLLBACK)), every
//   member is answered with the failure.
// - While a group is open nobody else (a read, an unmarked write, the checkpoints' and the kept
//   tables' work) is given the connection: it waits until the group has committed. After a group,
//   its members take their turns back first (to read back what they wrote, their replies' rows),
//   then a thread that waited outside the group goes before the next group opens.
// - The turn is handed between threads, which std::recursive_mutex cannot do; hence this lock.
//
// Only the company's own file-backed connection groups: readers, connections beside it and
// databases in memory take plain turns.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "common/error.h"

struct sqlite3;

namespace velquorn::db {

// Marks the running thread as one whose writes may share a commit with other threads' for as long
// as it lives. Only for a command that writes through Transaction alone: nothing that runs its own
// BEGIN, a VACUUM, a backup, an ATTACH or a pragma that does nothing inside a transaction, and
// nothing whose reply depends on another thread's rows being durable.
class GroupedWrites {
 public:
  explicit GroupedWrites(bool on = true);
  ~GroupedWrites();
  GroupedWrites(const GroupedWrites&) = delete;
  GroupedWrites& operator=(const GroupedWrites&) = delete;
  static bool marked();

 private:
  bool previous_;
};

class ConnectionTurns {
 public:
  // Turns handed within one group before it commits, whatever still waits to join.
  static constexpr int kTurnsPerGroup = 32;

  // Lets marked threads group their writes on this connection.
  void allow_groups() { groups_ = true; }

  // Takes the connection (again, for the thread holding it); `release` gives one hold back. When
  // the last hold of a thread goes while a group is open, the group is handed on or committed.
  void acquire();
  void release(sqlite3* conn);

  // Whether the holding thread's next transaction is a member of a group: the thread is marked,
  // the connection groups, and the transaction is the thread's outermost. Opens the group (with
  // `begin_sql`) when none is. Fails when the group cannot be opened.
  Result<bool> enter_transaction(sqlite3* conn, const char* begin_sql);
  // The holding thread's transaction has ended without becoming part of a group.
  void leave_transaction(sqlite3* conn);
  // A member's savepoint is released: its write now stands or falls with the group. Answers once
  // the group's commit has answered, the connection held again by this thread.
  Status finish_member(sqlite3* conn);

  // For tests and diagnostics: how many marked threads, and how many others, wait for the
  // connection now.
  std::size_t marked_waiting() const;
  std::size_t others_waiting() const;

 private:
  struct Group {
    int turns = 0;    // holds of the connection given within the group
    int members = 0;  // savepoints released into it
    int parked = 0;   // members waiting for its outcome without the connection
    bool done = false;
    Status outcome;
  };

  bool mine() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  bool free() const { return owner_.load(std::memory_order_relaxed) == std::thread::id(); }
  bool can_hand_on() const;
  // COMMIT (or, with nothing of anyone's in it, ROLLBACK) of the open group, the lock let go.
  Status commit_group(std::unique_lock<std::mutex>& g, sqlite3* conn);
  // The group is over with this outcome: its parked members are woken.
  void close_group(Status outcome);
  // The group's transaction is gone (SQLite took it back): its members' writes with it.
  bool lost(sqlite3* conn);
  // Gives up this thread's holds, to be had back with `take_back`.
  int park();
  void take_back(std::unique_lock<std::mutex>& g, int depth);
  // The connection has just become free: wakes one thread of a kind that may now have it. Each
  // kind waits on a variable of its own, and every thread on one variable waits for the same
  // thing, so one woken is enough: whoever takes the turn calls this again when it lets go.
  void pass_on();

  mutable std::mutex mutex_;
  std::condition_variable marked_turn_;  // marked threads waiting to take the connection
  std::condition_variable other_turn_;   // everyone else waiting to take it
  // Members waiting to take their holds back: parked ones first wait here too, since with no
  // group open every group they were parked in has closed.
  std::condition_variable return_turn_;
  bool groups_ = false;
  // Set under the mutex; read without it only by a thread asking whether it is the holder, which
  // only that thread itself can have made it.
  std::atomic<std::thread::id> owner_;
  // The holder's alone, as is whether a group is open (opened and closed only by the holder).
  int depth_ = 0;
  int transactions_ = 0;  // the holding thread's open transactions
  std::shared_ptr<Group> group_;
  std::size_t marked_waiting_ = 0;
  std::size_t others_waiting_ = 0;
  int returning_ = 0;        // members of a closed group yet to take their turn back
  bool others_first_ = false;  // a group has closed with others waiting: they go first
};

}  // namespace velquorn::db
