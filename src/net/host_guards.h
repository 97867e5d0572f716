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

// A connection first holds a greeting place: from its accept until its user is signed in, or its
// pairing or refusal has been sent. Signing in moves it to a session place. The two pools are
// apart, so peers that connect and never finish their greeting, from however many addresses,
// cannot keep the places of signed-in users. Session places are counted by machine at an address,
// not by connection: a client machine keeps two connections, and the machines behind one router
// share its address. A machine's connections are counted too, wherever they come from: its client
// keeps two per signed-in user, and a copied device token cannot take every place by itself.
inline constexpr auto kAcceptWindow = Seconds(60);
inline constexpr std::size_t kAcceptsPerWindow = 30;
inline constexpr std::size_t kGreetingPerAddress = 16;  // both connections of each machine below
inline constexpr std::size_t kGreetingInAll = 64;
inline constexpr std::size_t kMachinesPerAddress = 8;
inline constexpr std::size_t kConnectionsPerMachine = 8;
inline constexpr std::size_t kLiveInAll = 64;  // signed-in connections

class ConnectionLimits {
 public:
  enum class Verdict : std::uint8_t { admitted, too_fast, full, address_full };
  // The accept-time checks in their order: the rate of accepts from the address (a refusal here
  // is not counted), then the greeting places in all and from the address (counted toward the
  // rate all the same). Admitted takes a greeting place, which release_greeting() gives back.
  Verdict admit(const std::string& address, clock::Instant now);
  void release_greeting(const std::string& address);

  enum class Seat : std::uint8_t { seated, host_full, machine_full, address_full };
  // A signed-in user's connection from `machine` (its row in the paired machines): the session
  // places in all, then the machine's connections, then the machines at the address (a machine
  // already seated there adds connections up to its own limit). Seated moves the connection's greeting place to a session place, which
  // release_seat() gives back; a refusal leaves the greeting place held.
  Seat seat(const std::string& address, std::int64_t machine);
  void release_seat(const std::string& address, std::int64_t machine);

  std::size_t greeting() const;
  std::size_t greeting_from(const std::string& address) const;
  std::size_t live() const;
  std::size_t machines_from(const std::string& address) const;
  std::size_t connections_of(std::int64_t machine) const;
  std::size_t tracked_addresses() const;

 private:
  mutable std::mutex mutex_;
  // Every map below loses an entry when its count falls to zero, so each is bounded by the places.
  std::unordered_map<std::string, std::vector<clock::Instant>> recent_;
  std::unordered_map<std::string, std::size_t> greeting_per_address_;
  std::unordered_map<std::string, std::map<std::int64_t, std::size_t>> seated_per_address_;
  std::unordered_map<std::int64_t, std::size_t> seated_per_machine_;
  std::size_t greeting_ = 0;
  std::size_t live_ = 0;
  clock::Instant next_sweep_{};
};

// A connection's place in the limits: a greeting place from the accept, a session place once
// seated; whichever it holds is given back once, when its session ends.
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<ConnectionLimits> limits, std::string address)
      : limits_(std::move(limits)), address_(std::move(address)) {}
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot();

  // Once, at sign-in.
  ConnectionLimits::Seat seat(std::int64_t machine);

 private:
  std::shared_ptr<ConnectionLimits> limits_;
  std::string address_;
  std::optional<std::int64_t> machine_;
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

// A login is held back at the address its failures came from, not everywhere: wrong passwords
// typed by someone else cannot keep the login's owner out from another address. An address is
// held back for every login after enough failures of any.
class SignInThrottle {
 public:
  // The whole seconds (at least 1) until the later of the hold-backs of the login at the address
  // and of the address ends, or nothing when neither holds the attempt back.
  std::optional<std::int64_t> held_back(std::string_view login, const std::string& address,
                                        clock::Instant now);
  void note_failure(std::string_view login, const std::string& address, clock::Instant now);
  void note_success(std::string_view login, const std::string& address);

  // The key of a login: trimmed and lower-cased.
  static std::string login_key(std::string_view login);
  // The key of a login's hold-back: its key at the address.
  static std::string login_at(std::string_view login, const std::string& address);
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
