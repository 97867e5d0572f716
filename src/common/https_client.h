#pragma once
// The one client for outside services (the update check, payment and bank-feed servers): one
// libcurl request at a time, with time limits, a cap on the answer, no redirects, and only the
// schemes a request allows. Services take a `Transport`, so tests hand them a server of their own.
//
// What a failure says never carries the address asked: a bank feed's address holds its access
// credentials, so the texts are libcurl's generic descriptions of what went wrong.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquorn::https_client {

inline constexpr std::chrono::milliseconds kConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kTotalTimeout{60'000};
inline constexpr std::size_t kMaxBody = std::size_t{16} << 20;

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The application/x-www-form-urlencoded serialisation of name/value pairs: ASCII letters, digits
// and "*-._" stay, a space becomes "+", every other byte "%XX" in upper-case hex.
std::string form_encode(const FormPairs& pairs);
// One text in that form (what form_encode writes for a name or a value).
std::string form_encode_component(std::string_view text);

enum class Schemes {
  // https anywhere, plain http only to a loopback host (a test's or a local server's).
  HttpsOrLoopbackHttp,
  HttpsOnly,
};

enum class Method { Get, Post };

struct Request {
  Method method = Method::Get;
  std::string url;
  FormPairs query;                 // added to the address's query, form-encoded
  std::optional<std::string> form;  // a POST's body, already form-encoded (or of `body_type`)
  std::optional<std::string> body_type;  // the body's Content-Type when it is not a form
  std::optional<std::string> bearer_token;
  // Basic credentials, sent as the Authorization header (never placed in the address).
  std::optional<std::pair<std::string, std::string>> basic;
  std::vector<std::string> headers;  // further "Name: value" lines
  Schemes schemes = Schemes::HttpsOrLoopbackHttp;
  std::size_t max_body = kMaxBody;
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds timeout = kTotalTimeout;  // from the start until the body has been read
};

struct Response {
  long status = 0;
  std::string body;
};

struct Failure {
  enum class Kind {
    Address,   // the address cannot be read, or its scheme or host is not allowed
    NoAnswer,  // no response head: no network, refused, TLS, time-out
    TooLarge,  // the answer's body is larger than the request's cap
    Broken,    // the head came, the body did not arrive whole
  };
  Kind kind = Kind::NoAnswer;
  long status = 0;  // the response's status when a head arrived
  std::string why;  // a short description without the address
};

using Outcome = std::expected<Response, Failure>;

// An address's scheme (lower case) and host as libcurl's URL parser reads them; none when it
// cannot be read or has no host.
struct SchemeAndHost {
  std::string scheme;
  std::string host;
};
std::optional<SchemeAndHost> scheme_and_host(std::string_view url);

// Whether an address may be asked under `schemes`: read by libcurl's URL parser, https with a
// host, or http to 127.0.0.0/8, ::1 or "localhost".
bool address_allowed(std::string_view url, Schemes schemes);

// An address that carries credentials ("https://user:password@host/path"): the user name and the
// password exactly as written there (percent escapes kept, each empty when missing) and the
// address written out again without them, so they can go in a header instead.
struct CredentialedAddress {
  std::string address;
  std::string user;
  std::string password;
};
struct AddressFault {
  bool unreadable = false;  // not an absolute address at all; otherwise it has no host to sign in to
  std::string why;          // the URL parser's description, never the address itself
};
std::expected<CredentialedAddress, AddressFault> split_credentials(std::string_view url);

class Transport {
 public:
  virtual ~Transport() = default;
  virtual Outcome send(const Request& request) = 0;
};

// The real client. `trusted_certificates` replaces the system's authorities (tests only);
// verification of the server's certificate and name is never switched off.
class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(std::optional<std::filesystem::path> trusted_certificates = std::nullopt)
      : trusted_certificates_(std::move(trusted_certificates)) {}
  Outcome send(const Request& request) override;

 private:
  std::optional<std::filesystem::path> trusted_certificates_;
};

}  // namespace velquorn::https_client
