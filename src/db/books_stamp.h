#pragma once
// The state of the books as one connection sees them, for a result derived from many rows and
// kept between calls (a long register read once, then cut into windows): the result stands for
// as long as the stamp is the same. The stamp moves with every row this connection writes
// (rolled-back ones too, which only costs a fresh read), with every commit of another connection
// to the same file, and differs for every connection opened (a company opened or restored later
// never matches a stamp of an earlier one).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/error.h"

namespace velquorn::db {

class Connection;

struct BooksStamp {
  std::int64_t connection = 0;
  std::int64_t changes = 0;
  std::int64_t data_version = 0;
  friend bool operator==(const BooksStamp&, const BooksStamp&) = default;
};

// Rows written on this connection that leave the books as they were (a kept table's rows made
// in steps beside the company's use): taken out of the stamp's count of written rows, so that a
// result derived from the books stands through such a build. The caller holds the lock.
void leave_out_of_books_stamp(Connection& conn, std::int64_t rows);

// Reads the stamp; marks the connection the first time (in its own temp schema, never in the
// company file). Hold the connection's lock from the stamp until the rows are read.
Result<BooksStamp> books_stamp(Connection& conn);

// One kept result with the key it answers and the stamp it was derived at.
template <class Key, class Value>
class KeptResult {
 public:
  std::shared_ptr<const Value> find(const Key& key, const BooksStamp& stamp) const {
    std::lock_guard g(mutex_);
    if (value_ && key_ == key && stamp_ == stamp) return value_;
    return nullptr;
  }
  // When the kept value answers `key` at `from`, replaces it with `change(value)` (a new value,
  // or null to drop it) standing at `to`: a write whose effect on the result is known moves the
  // result along with the books instead of leaving it to be derived again. False when nothing
  // was kept for `from`, or the change dropped it.
  template <class Change>
  bool follow(const Key& key, const BooksStamp& from, const BooksStamp& to, Change change) {
    std::shared_ptr<const Value> before;  // freed after the lock is let go, as in `keep`
    std::lock_guard g(mutex_);
    if (!value_ || key_ != key || stamp_ != from) return false;
    std::shared_ptr<const Value> next = change(*value_);
    before = std::exchange(value_, std::move(next));
    if (!value_) return false;
    stamp_ = to;
    return true;
  }
  // The kept value for `key` whatever state of the books it was derived at, with that state: a
  // value whose changes since are known is brought up to date instead of derived again.
  std::pair<std::shared_ptr<const Value>, BooksStamp> latest(const Key& key) const {
    std::lock_guard g(mutex_);
    if (value_ && key_ == key) return {value_, stamp_};
    return {nullptr, BooksStamp{}};
  }
  void keep(Key key, const BooksStamp& stamp, std::shared_ptr<const Value> value) {
    // The value replaced is freed after the lock is let go: a large one takes a while to free,
    // and a reader would wait for the lock meanwhile.
    std::shared_ptr<const Value> before;
    {
      std::lock_guard g(mutex_);
      key_ = std::move(key);
      stamp_ = stamp;
      before = std::exchange(value_, std::move(value));
    }
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Key> key_;
  BooksStamp stamp_;
  std::shared_ptr<const Value> value_;
};

}  // namespace velquorn::db
