#pragma once
// The listening side of the host: the TLS configuration built from the host's identity, the
// accept thread with its connection limits, and one thread per session. Stopping sets the stop
// flag, shuts every session's socket and joins every thread, so nothing of a host outlives it.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "net/host_guards.h"
#include "net/host_identity.h"
#include "net/host_session.h"

namespace velquorn::net {

class Listener;

// The TLS server configuration: TLS 1.2 and 1.3, the library's default suites and groups, no
// client certificate, the one certificate with its key. "TLS configuration failed: {reason}".
class TlsConfig;
std::expected<std::shared_ptr<TlsConfig>, std::string> make_tls_config(const identity::HostIdentity& identity);

// A signed-in connection waits for its next request without a time limit: a user may leave the
// program open all day. A peer that vanished without closing (a machine switched off, a cable
// pulled, a network that dropped it) is found by the system's keepalive probes instead: after 60
// idle seconds a probe every 10 seconds, and the connection fails after 6 go unanswered, about
// two minutes in all, giving its place back. Data sent and never acknowledged fails it within the
// same two minutes.
inline constexpr int kKeepaliveIdleSeconds = 60;
inline constexpr int kKeepaliveIntervalSeconds = 10;
inline constexpr int kKeepaliveProbes = 6;
inline constexpr unsigned kUnacknowledgedMs = 120'000;

struct ListenerOptions {
  std::uint16_t port = 0;
};

// Binds 0.0.0.0:{port} and starts the accept thread.
std::expected<std::unique_ptr<Listener>, std::string> start_listener(
    HostShared shared, std::shared_ptr<TlsConfig> tls, const ListenerOptions& options);

class Listener {
 public:
  virtual ~Listener() = default;
  virtual std::uint16_t port() const = 0;
  // Ends hosting: the accept thread stops, every session's socket is shut and every thread is
  // joined before this returns. Idempotent.
  virtual void stop() = 0;
  virtual const ConnectionLimits& limits() const = 0;
};

}  // namespace velquorn::net

namespace velquorn::boundary {

class CompanyHostRecords;

// The host this installation runs, while it runs.
struct RunningHost {
  std::string fingerprint;
  std::uint16_t port = 0;
  std::string certificate;
  std::shared_ptr<net::PairingHolder> pairing;
  std::shared_ptr<CompanyHostRecords> records;  // the hosted company's leases, notices, maintenance
  std::unique_ptr<net::Listener> listener;
};

}  // namespace velquorn::boundary
