#include "net/host_guards.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/text.h"

namespace velquorn::net {

// --- connection limits --------------------------------------------------------------------------

namespace {

clock::Instant window_start(clock::Instant now) {
  // A clock that cannot go back a whole window yet keeps everything since its start.
  if (now.time_since_epoch() < kAcceptWindow) return clock::Instant{};
  return now - kAcceptWindow;
}

}  // namespace

ConnectionLimits::Verdict ConnectionLimits::admit(const std::string& address, clock::Instant now) {
  std::lock_guard guard(mutex_);
  const auto cutoff = window_start(now);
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
  if (accepts.size() >= kAcceptsPerWindow) return Verdict::too_fast;
  accepts.push_back(now);
  if (live_ >= kLiveInAll) return Verdict::full;
  auto& from_address = live_per_address_[address];
  if (from_address >= kLivePerAddress) return Verdict::address_full;
  ++from_address;
  ++live_;
  return Verdict::admitted;
}

void ConnectionLimits::release(const std::string& address) {
  std::lock_guard guard(mutex_);
  if (live_ > 0) --live_;
  if (auto it = live_per_address_.find(address); it != live_per_address_.end()) {
    if (it->second <= 1)
      live_per_address_.erase(it);
    else
      --it->second;
  }
}

std::size_t ConnectionLimits::live() const {
  std::lock_guard guard(mutex_);
  return live_;
}

std::size_t ConnectionLimits::live_from(const std::string& address) const {
  std::lock_guard guard(mutex_);
  auto it = live_per_address_.find(address);
  return it == live_per_address_.end() ? 0 : it->second;
}

std::size_t ConnectionLimits::tracked_addresses() const {
  std::lock_guard guard(mutex_);
  return recent_.size();
}

// --- sign-in hold-back --------------------------------------------------------------------------

void Backoff::note_failure(std::uint32_t threshold, Seconds longest, clock::Instant now) {
  ++failures;
  if (failures < threshold) return;
  const auto doublings = std::min<std::uint32_t>(failures - threshold, 10);
  next_allowed = now + std::min(longest, Seconds(std::int64_t{1} << doublings));
}

std::string SignInThrottle::login_key(std::string_view login) {
  return ascii::to_lower(unicode::trim_white_space(login));
}

std::optional<std::int64_t> SignInThrottle::held_back(std::string_view login, const std::string& address,
                                                      clock::Instant now) {
  std::lock_guard guard(mutex_);
  std::optional<clock::Instant> until;
  const auto consider = [&](const Map& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end() || it->second.next_allowed <= now) return;
    if (!until || it->second.next_allowed > *until) until = it->second.next_allowed;
  };
  consider(logins_, login_key(login));
  consider(addresses_, address);
  if (!until) return std::nullopt;
  const auto whole = std::chrono::duration_cast<Seconds>(*until - now).count();
  return std::max<std::int64_t>(whole, 1);
}

Backoff& SignInThrottle::entry(Map& map, const std::string& key, Seconds longest, clock::Instant now) {
  if (auto it = map.find(key); it != map.end()) {
    // An entry whose hold-back ended longer ago than the longest one can last is gone: the login
    // or address starts afresh.
    if (it->second.next_allowed + longest < now) it->second = Backoff{0, now};
    return it->second;
  }
  if (map.size() >= kThrottleEntries) {
    std::erase_if(map, [&](const auto& e) { return e.second.next_allowed + longest < now; });
    if (map.size() >= kThrottleEntries) {
      // Still full of live entries: the one that holds back least makes room.
      auto least = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
        return a.second.next_allowed < b.second.next_allowed;
      });
      map.erase(least);
    }
  }
  return map.emplace(key, Backoff{0, now}).first->second;
}

void SignInThrottle::note_failure(std::string_view login, const std::string& address, clock::Instant now) {
  std::lock_guard guard(mutex_);
  entry(logins_, login_key(login), kLoginLongest, now).note_failure(kLoginThreshold, kLoginLongest, now);
  entry(addresses_, address, kAddressLongest, now).note_failure(kAddressThreshold, kAddressLongest, now);
}

void SignInThrottle::note_success(std::string_view login, const std::string& address) {
  std::lock_guard guard(mutex_);
  logins_.erase(login_key(login));
  addresses_.erase(address);
}

std::size_t SignInThrottle::entries() const {
  std::lock_guard guard(mutex_);
  return logins_.size() + addresses_.size();
}

}  // namespace velquorn::net
