#pragma once
// One host session, from the client's first frame to the close: the greeting, then pairing a
// machine or signing a user in, then the request loop. It speaks over any SessionStream (the
// TLS connection, or memory in tests) and reaches the company through HostShared.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/wire.h"
#include "net/host_guards.h"
#include "services/security/session_secrets.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::boundary {
class CompanyHostRecords;
}

namespace velquorn::net {

using Duration = std::chrono::steady_clock::duration;
using AfterRequest = std::function<void(Duration worked, std::size_t answered)>;

inline constexpr auto kGreetingTimeout = std::chrono::seconds(15);
inline constexpr auto kWriteTimeout = std::chrono::seconds(15);
inline constexpr auto kRequestFrameTimeout = std::chrono::seconds(30);

// How long a session waits for its peer: the greeting from the accept, and the rest of a request
// frame once its first byte has come. Always the limits above, but for tests of the limits
// themselves, which wait out shorter ones.
struct SessionLimits {
  Duration greeting = kGreetingTimeout;
  Duration request_frame = kRequestFrameTimeout;
};
SessionLimits session_limits();
void set_session_limits_for_tests(std::optional<SessionLimits> limits);  // nullopt: the real ones
// Logins longer than this are wrong without the cost of a hash check.
inline constexpr std::size_t kLongestLogin = 256;
inline constexpr std::size_t kLongestDeviceName = 100;
inline constexpr std::size_t kLongestLogText = 256;
// The largest frame a peer may send before it is signed in: a hello or a pairing is a few hundred
// bytes, so a stranger announcing a large frame is turned away before the host holds any of it.
inline constexpr std::size_t kLongestGreeting = 64 * 1024;

// A byte stream with the session's time limits. Before each frame the session says how long the
// frame may take: `from_now` bounds the wait from this moment (none: wait for the first byte
// without limit), and once the first byte has come the rest must follow within `after_first_byte`.
class SessionStream : public boundary::wire::ByteStream {
 public:
  virtual void expect_frame(std::optional<Duration> from_now, Duration after_first_byte) = 0;
};

// What every session of one running host shares.
struct HostShared {
  std::shared_ptr<db::Database> db;
  std::shared_ptr<boundary::CompanyHostRecords> records;
  std::string certificate;  // DER, as the TLS layer presents it
  std::shared_ptr<PairingHolder> pairing;
  std::shared_ptr<SignInThrottle> throttle;
  std::shared_ptr<const security::SessionKey> host_key;  // empty in tests without encryption
  // Told of each request once its reply is made: the processor time the session's thread spent
  // on it (clock::thread_work_time(), not the time it waited) and how many bytes it answered (the
  // shell gives memory back after a large one, by the rule the page's commands follow); none in
  // tests that meet a session alone.
  AfterRequest after_request;
};

// Why a signed-in user's connection found no session place, as the machine is told.
std::string host_full_refusal();
std::string network_full_refusal();
std::string machine_full_refusal();

// The text "Your sign-in to this host was turned off. Ask an administrator." as an error.
boundary::BoundaryError account_disabled();

// The whole session; returns when it has ended, whatever the reason (a failure is reported
// nowhere but in the access log's lines). With a slot, signing in takes a session place in it;
// without one (tests that meet a session alone) no limit applies.
void serve_session(const HostShared& host, SessionStream& stream, const std::string& address,
                   ConnectionSlot* slot = nullptr);

// The stand-in for a stored hash when no user has the login, so an unknown login costs the same
// check as a wrong password.
const std::string& dummy_password_hash();

}  // namespace velquorn::net
