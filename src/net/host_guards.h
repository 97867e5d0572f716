#pragma once
// The running host's shared bookkeeping, each behind a lock of its own and held only briefly:
// the connection limits per remote address, the hold-back of repeated failed sign-ins, and the
// one open pairing offer. Each start of hosting makes fresh ones; nothing of them is stored.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/steady_clock.h"

namespace velquorn::net {

using Seconds = std::chrono::seconds;

// --- connection limits --------------------------------------------------------------------------

inline constexpr auto kAcceptWindow = Seconds(60);
inline constexpr std::size_t kAcceptsPerWindow = 30;
inline constexpr std::size_t kLivePerAddress = 8;
inline constexpr std::size_t kLiveInAll = 64;

class ConnectionLimits {
 public:
  enum class Verdict : std::uint8_t { admitted, too_fast, full, address_full };
  // The accept-time checks in their order: the rate of accepts from the address (a refusal here
  // is not counted), then the live sessions in all and from the address (counted toward the rate
  // all the same). Admitted takes a live place, which release() gives back.
  Verdict admit(const std::string& address, clock::Instant now);
  void release(const std::string& address);

  std::size_t live() const;
  std::size_t live_from(const std::string& address) const;
  std::size_t tracked_addresses() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<clock::Instant>> recent_;
  std::unordered_map<std::string, std::size_t> live_per_address_;
  std::size_t live_ = 0;
  clock::Instant next_sweep_{};
};

// A connection's place in the limits, given back once when its session ends.
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<ConnectionLimits> limits, std::string address)
      : limits_(std::move(limits)), address_(std::move(address)) {}
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot() {
    if (limits_) limits_->release(address_);
  }

 private:
  std::shared_ptr<ConnectionLimits> limits_;
  std::string address_;
};

// --- sign-in hold-back --------------------------------------------------------------------------

struct Backoff {
  std::uint32_t failures = 0;
  clock::Instant next_allowed{};
  // One more failure; from the threshold on, a hold-back doubling from one second up to `longest`.
  void note_failure(std::uint32_t threshold, Seconds longest, clock::Instant now);
};

inline constexpr std::uint32_t kLoginThreshold = 3;
inline constexpr Seconds kLoginLongest{300};
inline constexpr std::uint32_t kAddressThreshold = 6;
inline constexpr Seconds kAddressLongest{900};
// The most entries a map keeps: a storm of made-up logins or addresses cannot grow it without end.
inline constexpr std::size_t kThrottleEntries = 10'000;

class SignInThrottle {
 public:
  // The whole seconds (at least 1) until the later of the login's and the address's hold-backs
  // ends, or nothing when neither holds the attempt back.
  std::optional<std::int64_t> held_back(std::string_view login, const std::string& address,
                                        clock::Instant now);
  void note_failure(std::string_view login, const std::string& address, clock::Instant now);
  void note_success(std::string_view login, const std::string& address);

  // The key of a login: trimmed and lower-cased.
  static std::string login_key(std::string_view login);
  std::size_t entries() const;

 private:
  using Map = std::unordered_map<std::string, Backoff>;
  static Backoff& entry(Map& map, const std::string& key, Seconds longest, clock::Instant now);

  mutable std::mutex mutex_;
  Map logins_;
  Map addresses_;
};

// --- the pairing offer --------------------------------------------------------------------------

inline constexpr auto kPairingLifetime = Seconds(600);
inline constexpr std::uint32_t kPairingTries = 3;

struct PendingPairing {
  std::string code;            // normalised
  std::string expected_proof;  // worked out when the offer opened, so no attempt waits on it
  clock::Instant expires_at{};
  std::uint32_t tries_left = kPairingTries;
};

// One pairing is served at a time: the lock is held across the check and the insert that
// records the machine, so an offer pairs one machine even when two try at once.
class PairingHolder {
 public:
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard guard(mutex_);
    return f(offer_);
  }

 private:
  std::mutex mutex_;
  std::optional<PendingPairing> offer_;
};

}  // namespace velquorn::net
