#pragma once
// The Web Connector's side of its SOAP 1.1 exchange: the six calls, each an HTTP POST to the
// outside program's service address, and their answers read into plain values. Every failure is
// a text for the user; nothing here retries, decides or holds a lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/https_client.h"

namespace velquorn::qbwc {

struct XmlNode;
class XmlTree;

// The target namespace of the published Web Connector service description: it is written into
// every envelope and heads every SOAP action, so a service built from that description
// recognises the calls.
inline constexpr std::string_view kServiceNamespace = "http://developer.intuit.com/";

// Answers above this are refused unread: a hostile service must not exhaust memory.
inline constexpr std::size_t kMostAnswerBytes = std::size_t{32} << 20;
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};
inline constexpr std::string_view kUserAgent = "Velquorn QuickBooks Web Connector client";

struct PostFailure {
  std::string text;         // for the user, as it stands
  bool too_large = false;   // the answer passed kMostAnswerBytes; `text` says by how much
};

class SoapTransport {
 public:
  virtual ~SoapTransport() = default;
  // The answer body, as UTF-8 text.
  virtual std::expected<std::string, PostFailure> post(std::string_view url,
                                                       std::string_view soap_action,
                                                       std::string_view body) = 0;
};

// The HTTP client of the runs: 120 seconds a request, no redirects, certificates verified.
class HttpSoapTransport final : public SoapTransport {
 public:
  // `trusted_certificates` replaces the system's authorities (tests only).
  explicit HttpSoapTransport(std::optional<std::filesystem::path> trusted_certificates = std::nullopt)
      : http_(std::move(trusted_certificates)) {}
  std::expected<std::string, PostFailure> post(std::string_view url, std::string_view soap_action,
                                               std::string_view body) override;

 private:
  https_client::CurlTransport http_;
};

// The reason phrase of an HTTP status ("Not Found"); empty for a code without one.
std::string_view http_reason_phrase(long status);

namespace soap {

using Params = std::vector<std::pair<std::string, std::string>>;

struct Client {
  std::string url;
  SoapTransport& transport;
};

template <class T>
using Answer = std::expected<T, std::string>;

// The envelope of one call, exactly as it is sent.
std::string envelope(std::string_view method, const Params& params);
// The method's Result element; an empty element when the answer holds none.
Answer<XmlTree> call(const Client& client, std::string_view method, const Params& params);

Answer<std::string> client_version(const Client& client, std::string_view version);
Answer<std::vector<std::string>> authenticate(const Client& client, std::string_view user,
                                              std::string_view password);
Answer<std::string> send_request_xml(const Client& client, std::string_view ticket,
                                     std::string_view hcp_response, std::string_view company_file,
                                     std::string_view country, std::string_view major,
                                     std::string_view minor);
Answer<std::int32_t> receive_response_xml(const Client& client, std::string_view ticket,
                                          std::string_view response, std::string_view hresult,
                                          std::string_view message);
Answer<std::string> get_last_error(const Client& client, std::string_view ticket);
Answer<std::string> close_connection(const Client& client, std::string_view ticket);

}  // namespace soap

}  // namespace velquorn::qbwc
