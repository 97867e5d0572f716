#pragma once
// What the multi-user host keeps per open company, in memory only: the edit holds on records
// (leases), the change-notice ring and the maintenance holder. A holder is a user, by id: two
// sessions of one user are one holder.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/steady_clock.h"

namespace velquorn::boundary {

// One record edit hold: who holds it and until when. Live while the present instant is before
// `expires`.
struct Lease {
  std::int64_t holder_id = 0;
  std::string holder;  // the holder's display name at the last acquire
  clock::Instant expires;
  bool live_at(clock::Instant now) const { return now < expires; }
};

// The held records of one company, with a count of entries per holder so that the limit on
// holds per user costs no walk of the whole map on the common path.
class LeaseTable {
 public:
  using Key = std::pair<std::string, std::int64_t>;  // table, record id
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  using Map = std::unordered_map<Key, Lease, KeyHash>;

  const Lease* find(const Key& key) const;
  Lease* find(const Key& key);
  // Stores `lease` for `key`, replacing what was there.
  void put(const Key& key, Lease lease);
  bool erase(const Key& key);
  // Removes the entries `drop(key, lease)` selects; answers how many went.
  template <class Drop>
  std::size_t erase_if(Drop&& drop) {
    std::size_t removed = 0;
    for (auto it = map_.begin(); it != map_.end();) {
      if (drop(it->first, it->second)) {
        uncount(it->second.holder_id);
        it = map_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }
  // Entries held by `holder_id`, live or expired.
  std::size_t held_by(std::int64_t holder_id) const;
  const Map& entries() const { return map_; }
  std::size_t size() const { return map_.size(); }

  // Whether a walk to drop expired entries is due at `now`, and the walk itself. The walk runs
  // on an insert at most once a second, and whenever a holder reaches the limit, so the map
  // stays near its live size without a walk on every insert.
  bool prune_due(clock::Instant now) const { return now >= next_prune_; }
  std::size_t prune_expired(clock::Instant now);

 private:
  clock::Instant next_prune_{};
  void uncount(std::int64_t holder_id);
  Map map_;
  std::unordered_map<std::int64_t, std::size_t> per_holder_;
};

// What a change notice reports.
enum class NoticeKind : std::uint8_t { row_changed, record_busy, record_freed, maintenance_on, maintenance_off };

constexpr std::string_view notice_kind_word(NoticeKind k) {
  switch (k) {
    case NoticeKind::row_changed: return "row_changed";
    case NoticeKind::record_busy: return "record_busy";
    case NoticeKind::record_freed: return "record_freed";
    case NoticeKind::maintenance_on: return "maintenance_on";
    case NoticeKind::maintenance_off: return "maintenance_off";
  }
  return "row_changed";
}

// One change notice. `table` and `id` belong to the record kinds, `holder` to record_busy and
// maintenance_on.
struct Notice {
  std::uint64_t seq = 0;
  NoticeKind kind = NoticeKind::row_changed;
  std::string table;
  std::int64_t id = 0;
  std::string holder;

  static Notice row_changed(std::string table, std::int64_t id) {
    return Notice{0, NoticeKind::row_changed, std::move(table), id, {}};
  }
  static Notice record_busy(std::string table, std::int64_t id, std::string holder) {
    return Notice{0, NoticeKind::record_busy, std::move(table), id, std::move(holder)};
  }
  static Notice record_freed(std::string table, std::int64_t id) {
    return Notice{0, NoticeKind::record_freed, std::move(table), id, {}};
  }
  static Notice maintenance_on(std::string holder) {
    return Notice{0, NoticeKind::maintenance_on, {}, 0, std::move(holder)};
  }
  static Notice maintenance_off() { return Notice{0, NoticeKind::maintenance_off, {}, 0, {}}; }
};

// The latest notices, oldest first, and the next number to hand out (the first is 1).
struct NewsRing {
  static constexpr std::size_t kCapacity = 1000;
  std::deque<Notice> notices;
  std::uint64_t next_seq = 1;
  std::uint64_t latest() const { return next_seq - 1; }
  std::uint64_t oldest() const { return notices.empty() ? next_seq : notices.front().seq; }
};

// Off, or on with the holder (a user id) and the holder's display name.
struct MaintenanceState {
  struct Holder {
    std::int64_t user_id = 0;
    std::string display_name;
  };
  std::optional<Holder> holder;
  bool on() const { return holder.has_value(); }
};

}  // namespace velquorn::boundary
