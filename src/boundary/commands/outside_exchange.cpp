#include "boundary/commands/outside_exchange.h"

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "boundary/runner.h"
#include "boundary/wire.h"
#include "services/security/session_secrets.h"
#include "services/security/credential_service.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::outside {

static_assert(OutsideLimits{}.reply_bytes == wire::kMaxFrameBytes, "a reply is measured against the frame");

namespace {

struct Overrides {
  std::mutex mutex;
  std::optional<OutsideLimits> limits;
  TransportFactory factory;
};
Overrides& overrides() {
  static Overrides o;
  return o;
}

}  // namespace

OutsideLimits outside_limits() {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  return o.limits.value_or(OutsideLimits{});
}

void set_outside_limits_for_tests(std::optional<OutsideLimits> limits) {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  o.limits = limits;
}

void set_transport_factory_for_tests(TransportFactory factory) {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  o.factory = std::move(factory);
}

std::unique_ptr<https_client::Transport> host_transport() {
  TransportFactory factory;
  {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    factory = o.factory;
  }
  if (factory) return factory();
  return std::make_unique<https_client::CurlTransport>();
}

https_client::Outcome DeadlineTransport::send(const https_client::Request& request) {
  using namespace std::chrono;
  const auto left = duration_cast<milliseconds>(deadline_ - steady_clock::now());
  if (left <= milliseconds::zero()) {
    ran_out_ = true;
    return std::unexpected(https_client::Failure{.kind = https_client::Failure::Kind::NoAnswer, .why = "no time left"});
  }
  https_client::Request clamped = request;
  // A client may not make the host ask its own network: plain http is refused, loopback too.
  clamped.schemes = https_client::Schemes::HttpsOnly;
  clamped.timeout = std::min(clamped.timeout, left);
  clamped.connect_timeout = std::min(clamped.connect_timeout, left);
  auto outcome = inner_->send(clamped);
  // A client's timer may fire a hair before the deadline it was given.
  if (!outcome && steady_clock::now() + milliseconds(50) >= deadline_) ran_out_ = true;
  return outcome;
}

BoundaryResult run_outside_exchange(std::string_view what,
                                    const std::function<Result<json>(https_client::Transport&)>& exchange) {
  const auto deadline = std::chrono::steady_clock::now() + outside_limits().exchange;
  DeadlineTransport transport(host_transport(), deadline);
  auto outcome = exchange(transport);
  if (transport.ran_out())
    return std::unexpected(BoundaryError::make(
        "timeout", fmt::format("{} didn't answer in time. Try again, or from the host machine.", what)));
  if (outcome) return std::move(*outcome);
  const AppError& e = outcome.error();
  // The services tell what went wrong with the server in a sentence of their own.
  if (e.kind == ErrorKind::Other) return std::unexpected(BoundaryError::make("validation", e.message));
  return std::unexpected(service_error(e));
}

std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> require_secret_readable(
    const std::optional<std::string>& stored, std::string_view what) {
  auto key = credential_service::session_key_for_thread();
  if (stored && stored->size() > 3 && credential_service::is_encrypted_form(*stored) &&
      !credential_service::session_password(*key))
    return std::unexpected(host_locked_error(what));
  return key;
}

}  // namespace velquorn::boundary::commands::outside
