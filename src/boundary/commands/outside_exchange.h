#pragma once
// Talking to outside servers (the bank feed, the card-payment server, the mail server) while a
// client waits: one deadline for the whole operation, https only, nothing under the database lock.
//
// A client gives up on an answer after 60 seconds (300 for long work); an exchange that outlived
// it would leave the client to try again while the first one still lands. So an exchange stops at
// 50 seconds and says so, a single message at 50, and a batch of messages starts none after 240.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/boundary_types.h"
#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "common/https_client.h"

namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::boundary::commands::outside {

struct OutsideLimits {
  std::chrono::milliseconds exchange{50'000};   // one outside exchange, every request of it
  std::chrono::milliseconds message{50'000};    // one mail, from connecting to the last reply
  std::chrono::milliseconds batch{240'000};     // after this no further mail of a batch starts
  std::size_t reply_bytes = 8'388'608;          // the largest reply frame a client takes
};
OutsideLimits outside_limits();
void set_outside_limits_for_tests(std::optional<OutsideLimits> limits);  // nullopt: the real ones

// Makes the client the host asks outside servers with. The real one trusts the system's
// authorities; tests hand in one trusting their certificate and their loopback servers.
using TransportFactory = std::function<std::unique_ptr<https_client::Transport>()>;
void set_transport_factory_for_tests(TransportFactory factory);  // empty: the real one
std::unique_ptr<https_client::Transport> host_transport();

// The host's client under one deadline: every request is https only, and is clamped to the time
// the operation has left; once that is gone nothing more is sent.
class DeadlineTransport final : public https_client::Transport {
 public:
  DeadlineTransport(std::unique_ptr<https_client::Transport> inner, std::chrono::steady_clock::time_point deadline)
      : inner_(std::move(inner)), deadline_(deadline) {}
  https_client::Outcome send(const https_client::Request& request) override;
  // Whether a request found the deadline passed, or ran into it.
  bool ran_out() const { return ran_out_; }

 private:
  std::unique_ptr<https_client::Transport> inner_;
  std::chrono::steady_clock::time_point deadline_;
  bool ran_out_ = false;
};

// An exchange's value as the reply carries it.
template <class T>
Result<json> as_json(Result<T> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return json(*r);
}

// Runs `exchange` with a fresh deadline transport and maps its outcome: its value; `timeout`
// "{what} didn't answer in time. ..." once the deadline was met; a failure told in words is
// `validation` with those words; any other failure by its kind.
BoundaryResult run_outside_exchange(std::string_view what,
                                    const std::function<Result<json>(https_client::Transport&)>& exchange);

// The key holder for using a stored secret: `host_locked` when the secret is stored encrypted and
// the host holds no password.
std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> require_secret_readable(
    const std::optional<std::string>& stored, std::string_view what);

}  // namespace velquorn::boundary::commands::outside
