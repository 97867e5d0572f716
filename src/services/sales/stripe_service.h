#pragma once
// Requests to the card-payment server's API, through the one HTTPS client: a form-encoded POST or
// a GET, authorised by the company's secret key as a bearer token, each answer read by
// stripe_answer. Failures are plain sentences for the user; none of them carries the key.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/https_client.h"
#include "common/json.h"

namespace velquorn::stripe_service {

inline constexpr std::string_view kDefaultBaseUrl = "https://api.stripe.com/v1";
// Names a payment server on this machine (a browser test's fake) in place of the real one; an
// address whose host is not loopback is ignored, so the key is never sent anywhere else.
inline constexpr const char* kTestBaseVariable = "VELQUORN_TEST_STRIPE_BASE_URL";

struct Endpoint {
  std::string base_url = std::string(kDefaultBaseUrl);
  // Authorities to trust instead of the system's (tests only); verification stays on.
  std::optional<std::filesystem::path> trusted_certificates;
};

// Where the program's requests go: the server a test pointed at, else the loopback address of
// kTestBaseVariable, else the real server.
Endpoint endpoint();
void set_endpoint(std::optional<Endpoint> pointed);  // tests only; nullopt goes back

// The client the program's requests use, trusting what the endpoint says.
https_client::CurlTransport transport_for(const Endpoint& where);

using Answer = std::expected<json, std::string>;

Answer post_form(https_client::Transport& transport, const Endpoint& where, std::string_view secret_key,
                 std::string_view path, const https_client::FormPairs& pairs);
Answer get_json(https_client::Transport& transport, const Endpoint& where, std::string_view secret_key,
                std::string_view path);

}  // namespace velquorn::stripe_service
