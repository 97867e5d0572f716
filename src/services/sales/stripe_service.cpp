/*
 * Sends authorised requests to the payment server and hands each reply to stripe_answer for
 * reading. A caller takes an Endpoint from endpoint(), builds a client for it with transport_for,
 * and passes both to post_form or get_json, which differ only in method and form body. The one
 * piece of changeable state is the endpoint override, shared between threads under a mutex.
 */
#include "services/sales/stripe_service.h"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>

#include "services/sales/stripe_answer.h"

namespace velquorn::stripe_service {

namespace {

std::mutex endpoint_mutex;
std::optional<Endpoint> pointed_endpoint;  // guarded by endpoint_mutex

std::optional<Endpoint> endpoint_from_environment() {
  const char* value = std::getenv(kTestBaseVariable);
  // Unset, empty and unacceptable values all give nullopt, which endpoint() turns into the default
  // Endpoint.
  if (!value || !*value) return std::nullopt;
  // Plain http passes the check only to a loopback host; https to anywhere is not taken here.
  const auto parts = https_client::scheme_and_host(value);
  if (!parts || parts->scheme != "http" ||
      !https_client::address_allowed(value, https_client::Schemes::HttpsOrLoopbackHttp))
    return std::nullopt;
  Endpoint e;
  e.base_url = value;
  return e;
}

Answer send(https_client::Transport& transport, https_client::Request request) {
  auto answer = transport.send(request);
  if (!answer) {
    const auto& f = answer.error();
    using Kind = https_client::Failure::Kind;
    // Only a bad address or a missing answer is worded as a connection problem; the other failure
    // kinds are reported as an unexpected response. An HTTP error status is not a transport
    // failure here and is left to read_response.
    if (f.kind == Kind::Address || f.kind == Kind::NoAnswer)
      return std::unexpected(fmt::format(
          "Could not reach Stripe ({}). Check your internet connection and try again.", f.why));
    return std::unexpected(fmt::format("Unexpected Stripe response: {}", f.why));
  }
  return stripe_answer::read_response(answer->status, answer->body);
}

https_client::Request request_to(const Endpoint& where, std::string_view secret_key,
                                 std::string_view path) {
  https_client::Request request;
  // Joined with no separator, so with a base such as the default, which has no trailing slash, the
  // path must begin with one.
  request.url = where.base_url + std::string(path);
  request.bearer_token = std::string(secret_key);
  request.schemes = https_client::Schemes::HttpsOrLoopbackHttp;
  return request;
}

}  // namespace

Endpoint endpoint() {
  {
    // The override is copied out under the lock, so a later set_endpoint can't change an Endpoint
    // a caller already holds.
    std::lock_guard lock(endpoint_mutex);
    if (pointed_endpoint) return *pointed_endpoint;
  }
  // Read once, at the first call that finds no override; changing the variable afterwards has no
  // effect while the program runs.
  static const std::optional<Endpoint> from_environment = endpoint_from_environment();
  return from_environment.value_or(Endpoint{});
}

void set_endpoint(std::optional<Endpoint> pointed) {
  std::lock_guard lock(endpoint_mutex);
  pointed_endpoint = std::move(pointed);
}

https_client::CurlTransport transport_for(const Endpoint& where) {
  return https_client::CurlTransport(where.trusted_certificates);
}

Answer post_form(https_client::Transport& transport, const Endpoint& where, std::string_view secret_key,
                 std::string_view path, const https_client::FormPairs& pairs) {
  auto request = request_to(where, secret_key, path);
  request.method = https_client::Method::Post;
  request.form = https_client::form_encode(pairs);
  return send(transport, std::move(request));
}

Answer get_json(https_client::Transport& transport, const Endpoint& where, std::string_view secret_key,
                std::string_view path) {
  auto request = request_to(where, secret_key, path);
  request.method = https_client::Method::Get;
  return send(transport, std::move(request));
}

}  // namespace velquorn::stripe_service
