/*
 * Counts connections and failed sign-ins in memory, and decides from the counts whether a peer may
 * go on. A connection is admitted to a greeting place, may be moved to a session place, and gives
 * back whichever it holds when its ConnectionSlot is destroyed. SignInThrottle is asked through
 * held_back before an attempt and told the result afterwards. Callers pass in the time, and both
 * classes do each operation under their own mutex, so a check and the count it allows cannot be
 * split by another thread.
 */
#include "net/host_guards.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/text.h"

namespace velquorn::net {

// --- connection limits --------------------------------------------------------------------------

namespace {

// At 200 seconds on the clock the window starts at 140; at 45 seconds it starts at the clock's
// zero.
clock::Instant window_start(clock::Instant now) {
  // A clock that cannot go back a whole window yet keeps everything since its start.
  if (now.time_since_epoch() < kAcceptWindow) return clock::Instant{};
  return now - kAcceptWindow;
}

}  // namespace

ConnectionLimits::Verdict ConnectionLimits::admit(const std::string& address, clock::Instant now) {
  std::lock_guard guard(mutex_);
  const auto cutoff = window_start(now);
  // The edge itself is outside: an accept exactly 60 seconds old no longer counts.
  const auto stale = [cutoff](clock::Instant at) { return at <= cutoff; };
  // Addresses that have not connected for a window are forgotten, at most once a window.
  if (now >= next_sweep_) {
    for (auto it = recent_.begin(); it != recent_.end();) {
      std::erase_if(it->second, stale);
      it = it->second.empty() ? recent_.erase(it) : std::next(it);
    }
    next_sweep_ = now + kAcceptWindow;
  }
  auto& accepts = recent_[address];
  std::erase_if(accepts, stale);
  // The 31st accept within a window is refused and not recorded, so a list never exceeds 30
  // entries and refused attempts do not prolong the wait.
  if (accepts.size() >= kAcceptsPerWindow) return Verdict::too_fast;
  accepts.push_back(now);
  if (greeting_ >= kGreetingInAll) return Verdict::full;
  // Looked up with find, so that a refusal leaves no zero entry behind.
  auto it = greeting_per_address_.find(address);
  if (it != greeting_per_address_.end() && it->second >= kGreetingPerAddress) return Verdict::address_full;
  ++greeting_per_address_[address];
  ++greeting_;
  return Verdict::admitted;
}

namespace {

// One less from a count kept in a map, never below zero; the entry goes with its last one.
template <class Map, class Key>
void count_down(Map& map, const Key& key) {
  // A missing key is ignored.
  if (auto it = map.find(key); it != map.end()) {
    if (it->second <= 1)
      map.erase(it);
    else
      --it->second;
  }
}

}  // namespace

void ConnectionLimits::release_greeting(const std::string& address) {
  std::lock_guard guard(mutex_);
  if (greeting_ > 0) --greeting_;
  count_down(greeting_per_address_, address);
}

ConnectionLimits::Seat ConnectionLimits::seat(const std::string& address, std::int64_t machine) {
  std::lock_guard guard(mutex_);
  if (live_ >= kLiveInAll) return Seat::host_full;
  // All three checks come before the first change, so a refusal alters no count.
  if (auto it = seated_per_machine_.find(machine);
      it != seated_per_machine_.end() && it->second >= kConnectionsPerMachine)
    return Seat::machine_full;
  auto& machines = seated_per_address_[address];
  // A new address starts with an empty map, passes this check and gets its machine at once, so no
  // empty map is left behind. With eight machines seated, a ninth is refused while the eight may
  // still add connections.
  if (!machines.contains(machine) && machines.size() >= kMachinesPerAddress) return Seat::address_full;
  ++machines[machine];
  ++seated_per_machine_[machine];
  ++live_;
  // Giving up the greeting place under the same lock means the connection is never seen in both
  // pools or in neither.
  if (greeting_ > 0) --greeting_;
  count_down(greeting_per_address_, address);
  return Seat::seated;
}

void ConnectionLimits::release_seat(const std::string& address, std::int64_t machine) {
  std::lock_guard guard(mutex_);
  if (live_ > 0) --live_;
  if (auto it = seated_per_address_.find(address); it != seated_per_address_.end()) {
    count_down(it->second, machine);
    // An address goes with its last machine, which keeps machines_from at 0 for it.
    if (it->second.empty()) seated_per_address_.erase(it);
  }
  count_down(seated_per_machine_, machine);
}

std::size_t ConnectionLimits::greeting() const {
  std::lock_guard guard(mutex_);
  return greeting_;
}

std::size_t ConnectionLimits::greeting_from(const std::string& address) const {
  std::lock_guard guard(mutex_);
  auto it = greeting_per_address_.find(address);
  return it == greeting_per_address_.end() ? 0 : it->second;
}

std::size_t ConnectionLimits::live() const {
  std::lock_guard guard(mutex_);
  return live_;
}

std::size_t ConnectionLimits::machines_from(const std::string& address) const {
  std::lock_guard guard(mutex_);
  auto it = seated_per_address_.find(address);
  return it == seated_per_address_.end() ? 0 : it->second.size();
}

std::size_t ConnectionLimits::connections_of(std::int64_t machine) const {
  std::lock_guard guard(mutex_);
  auto it = seated_per_machine_.find(machine);
  return it == seated_per_machine_.end() ? 0 : it->second;
}

// May include addresses whose accepts have all expired, until the next sweep in admit.
std::size_t ConnectionLimits::tracked_addresses() const {
  std::lock_guard guard(mutex_);
  return recent_.size();
}

ConnectionSlot::~ConnectionSlot() {
  if (!limits_) return;
  // The machine is set only after a successful seat, so it tells which pool to give back to.
  if (machine_)
    limits_->release_seat(address_, *machine_);
  else
    limits_->release_greeting(address_);
}

ConnectionLimits::Seat ConnectionSlot::seat(std::int64_t machine) {
  // A second call answers seated without counting again, whatever machine it names.
  if (machine_) return ConnectionLimits::Seat::seated;
  const auto seated = limits_->seat(address_, machine);
  if (seated == ConnectionLimits::Seat::seated) machine_ = machine;
  return seated;
}

// --- sign-in hold-back --------------------------------------------------------------------------

void Backoff::note_failure(std::uint32_t threshold, Seconds longest, clock::Instant now) {
  ++failures;
  if (failures < threshold) return;
  // With a threshold of 3, the third failure holds back 1 second, the fourth 2, the fifth 4; the
  // twelfth would give 512 and is cut to 300. The cap of 10 keeps the shift small, and its 1024
  // seconds is already above both longest values.
  const auto doublings = std::min<std::uint32_t>(failures - threshold, 10);
  next_allowed = now + std::min(longest, Seconds(std::int64_t{1} << doublings));
}

std::string SignInThrottle::login_key(std::string_view login) {
  return ascii::to_lower(unicode::trim_white_space(login));
}

std::string SignInThrottle::login_at(std::string_view login, const std::string& address) {
  // An address holds no NUL, so no two pairs share a key.
  return address + '\0' + login_key(login);
}

std::optional<std::int64_t> SignInThrottle::held_back(std::string_view login, const std::string& address,
                                                      clock::Instant now) {
  std::lock_guard guard(mutex_);
  std::optional<clock::Instant> until;
  // Keeps the later of the two ends. An entry below its threshold does not hold back, as its
  // next_allowed is the time it was made.
  const auto consider = [&](const Map& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end() || it->second.next_allowed <= now) return;
    if (!until || it->second.next_allowed > *until) until = it->second.next_allowed;
  };
  consider(logins_, login_at(login, address));
  consider(addresses_, address);
  if (!until) return std::nullopt;
  // The cast drops fractions: 2.7 seconds gives 2, and 0.4 gives 0, which the next line raises to
  // 1.
  const auto whole = std::chrono::duration_cast<Seconds>(*until - now).count();
  return std::max<std::int64_t>(whole, 1);
}

// The caller must hold the mutex and use the reference before the map changes again.
Backoff& SignInThrottle::entry(Map& map, const std::string& key, Seconds longest, clock::Instant now) {
  if (auto it = map.find(key); it != map.end()) {
    // An entry whose hold-back ended longer ago than the longest one can last is gone: the login
    // or address starts afresh.
    if (it->second.next_allowed + longest < now) it->second = Backoff{0, now};
    return it->second;
  }
  if (map.size() >= kThrottleEntries) {
    // Expired entries go first; this full pass runs only when a new key meets a full map.
    std::erase_if(map, [&](const auto& e) { return e.second.next_allowed + longest < now; });
    if (map.size() >= kThrottleEntries) {
      // Still full of live entries: the one that holds back least makes room.
      auto least = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
        // Entries still below their threshold have an early next_allowed, so they tend to go
        // before those being held back.
        return a.second.next_allowed < b.second.next_allowed;
      });
      map.erase(least);
    }
  }
  // Starting at now gives a new entry its full lifetime before it counts as expired, without
  // holding anyone back.
  return map.emplace(key, Backoff{0, now}).first->second;
}

void SignInThrottle::note_failure(std::string_view login, const std::string& address, clock::Instant now) {
  std::lock_guard guard(mutex_);
  // One failure counts in both maps, each with its own threshold and longest hold-back, so trying
  // many logins from one address still adds up there.
  entry(logins_, login_at(login, address), kLoginLongest, now).note_failure(kLoginThreshold, kLoginLongest, now);
  entry(addresses_, address, kAddressLongest, now).note_failure(kAddressThreshold, kAddressLongest, now);
}

void SignInThrottle::note_success(std::string_view login, const std::string& address) {
  std::lock_guard guard(mutex_);
  // Only this login's entry at this address goes; its failures from other addresses stay.
  logins_.erase(login_at(login, address));
  addresses_.erase(address);
}

std::size_t SignInThrottle::entries() const {
  std::lock_guard guard(mutex_);
  return logins_.size() + addresses_.size();
}

}  // namespace velquorn::net
