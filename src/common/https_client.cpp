/*
 * Sends one HTTP request at a time through libcurl and answers with either a status and body or a
 * failure that tells how far the exchange got. Sending first checks the address against the
 * request's scheme rule, then adds the encoded query, sets up a fresh easy handle and runs the
 * transfer. While it runs, the header and body callbacks fill one Transfer, and its flags, read
 * before libcurl's own code, decide the outcome. Addresses are taken apart and rebuilt by
 * libcurl's URL parser, so the check and the transfer read them by the same rules.
 */
#include "common/https_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>

#include "common/base64.h"
#include "common/product.h"

namespace velquorn::https_client {

namespace {

// libcurl's global set-up, once per process before the first client.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The bytes a form-encoded body carries as they are. "~" is not among them, so it goes out as %7E.
bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

// Expects the host as libcurl's URL parser gives it. The digits-and-dots test keeps out a name
// that merely begins like a loopback address: "127.0.0.1.example" fails at its first letter.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 as libcurl normalises it: four decimal numbers.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

// Owns a libcurl URL handle, which is null when memory ran out, so callers test it before use.
// Copying is off because two owners would free the same handle.
struct ParsedUrl {
  CURLU* handle = curl_url();
  ~ParsedUrl() { curl_url_cleanup(handle); }
  ParsedUrl() = default;
  ParsedUrl(const ParsedUrl&) = delete;
  ParsedUrl& operator=(const ParsedUrl&) = delete;

  // Gives one part of the address, or none when it is absent. With no flags set, percent escapes
  // stay as written: "%40" is not turned into "@".
  std::optional<std::string> part(CURLUPart which) const {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  }
};

// What the two callbacks and send() share during one transfer. libcurl holds its address, so it
// must stay in place until the transfer ends.
struct Transfer {
  CURL* curl = nullptr;
  bool head_complete = false;  // the final response head has arrived
  long status = 0;
  std::size_t max_body = kMaxBody;
  bool too_large = false;
  std::string body;
};

// libcurl calls this once for each complete header line; the blank line that ends a head is where
// the status is read. Answering any count other than the one received would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    // An interim head (100 Continue) is followed by the real one.
    if (code >= 200) {
      t.head_complete = true;
      t.status = code;
    }
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Subtracting keeps the sum from overflowing, and cannot wrap because the body never grows past
  // the cap. With a cap of 10 and 8 bytes held, a piece of 3 is refused (3 > 2) and a piece of 2
  // fits.
  if (n > t.max_body - t.body.size()) {
    t.too_large = true;
    return 0;  // ends the transfer: nothing past the cap is held
  }
  t.body.append(data, n);
  return n;
}

struct EasyHandle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  EasyHandle() = default;
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  ~EasyHandle() {
    // The easy handle goes first, since it still points at the header list.
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
};

std::unexpected<Failure> failure(Failure::Kind kind, std::string why, long status = 0) {
  return std::unexpected(Failure{kind, status, std::move(why)});
}

}  // namespace

// Works byte by byte, so a UTF-8 character becomes one escape for each of its bytes: "é" gives
// %C3%A9, and "a b&c" gives a+b%26c.
std::string form_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string form_encode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += form_encode_component(name);
    out += '=';
    out += form_encode_component(value);
  }
  return out;
}

std::optional<SchemeAndHost> scheme_and_host(std::string_view url) {
  init_curl_once();
  ParsedUrl parsed;
  if (!parsed.handle) return std::nullopt;
  // The flag lets schemes libcurl cannot transfer parse too, leaving the verdict to the caller. No
  // scheme is guessed, so "example.com/x" yields nothing.
  if (curl_url_set(parsed.handle, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  auto scheme = parsed.part(CURLUPART_SCHEME);  // libcurl gives it in lower case
  auto host = parsed.part(CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  return SchemeAndHost{std::move(*scheme), std::move(*host)};
}

// https may go to any host; plain http passes only when the request permits it and the host is
// this machine. An address that does not parse is refused.
bool address_allowed(std::string_view url, Schemes schemes) {
  const auto parts = scheme_and_host(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && schemes == Schemes::HttpsOrLoopbackHttp &&
         is_loopback_host(parts->host);
}

std::expected<CredentialedAddress, AddressFault> split_credentials(std::string_view url) {
  init_curl_once();
  ParsedUrl parsed;
  if (!parsed.handle) return std::unexpected(AddressFault{true, "out of memory"});
  if (const auto code = curl_url_set(parsed.handle, CURLUPART_URL, std::string(url).c_str(),
                                     CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK)
    return std::unexpected(AddressFault{true, curl_url_strerror(code)});
  const auto scheme = parsed.part(CURLUPART_SCHEME);
  const auto host = parsed.part(CURLUPART_HOST);
  if (!scheme || *scheme == "file" || !host || host->empty())
    return std::unexpected(AddressFault{false, "the address has no host"});
  CredentialedAddress out;
  out.user = parsed.part(CURLUPART_USER).value_or("");
  out.password = parsed.part(CURLUPART_PASSWORD).value_or("");
  // Setting a part to null removes it, so the address read back below no longer carries the
  // credentials.
  if (curl_url_set(parsed.handle, CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
      curl_url_set(parsed.handle, CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK)
    return std::unexpected(AddressFault{false, "the credentials cannot be removed"});
  auto whole = parsed.part(CURLUPART_URL);
  if (!whole) return std::unexpected(AddressFault{false, "the address cannot be written out"});
  out.address = std::move(*whole);
  return out;
}

Outcome CurlTransport::send(const Request& request) {
  init_curl_once();
  if (!address_allowed(request.url, request.schemes))
    return failure(Failure::Kind::Address, "the address is not an allowed web address");

  std::string url = request.url;
  if (!request.query.empty()) {
    // Going through the parser puts the new pairs after an existing query and before any fragment:
    // "/x?a=1#top" with b=2 becomes "/x?a=1&b=2#top". The pairs are already encoded, so the query
    // is set without asking libcurl to encode it again.
    ParsedUrl parsed;
    if (!parsed.handle ||
        curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
      return failure(Failure::Kind::Address, "the address is not an allowed web address");
    auto query = parsed.part(CURLUPART_QUERY).value_or("");
    const auto added = form_encode(request.query);
    query = query.empty() ? added : query + "&" + added;
    if (curl_url_set(parsed.handle, CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK)
      return failure(Failure::Kind::Address, "the address is not an allowed web address");
    auto whole = parsed.part(CURLUPART_URL);
    if (!whole) return failure(Failure::Kind::Address, "the address is not an allowed web address");
    url = std::move(*whole);
  }

  EasyHandle handle;
  if (!handle.curl) return failure(Failure::Kind::NoAnswer, "the HTTPS client could not be created");
  CURL* curl = handle.curl;
  Transfer t;
  t.curl = curl;
  t.max_body = request.max_body;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string agent = fmt::format("{}/{}", kProductName, kVersion);

  // curl's default "Accept" is left out; the caller's headers and the credentials go in.
  std::vector<std::string> lines = {"Accept:"};
  if (request.bearer_token) lines.push_back("Authorization: Bearer " + *request.bearer_token);
  if (request.basic)
    lines.push_back("Authorization: Basic " +
                    base64::encode(request.basic->first + ":" + request.basic->second));
  if (request.method == Method::Post && request.form)
    lines.push_back("Content-Type: " +
                    request.body_type.value_or("application/x-www-form-urlencoded"));
  for (const auto& h : request.headers) lines.push_back(h);
  for (const auto& line : lines) {
    // A failed append answers null and leaves the old list intact, so the handle keeps its pointer
    // until the new one is known to be good.
    curl_slist* next = curl_slist_append(handle.headers, line.c_str());
    if (!next) return failure(Failure::Kind::NoAnswer, "the HTTPS client could not be set up");
    handle.headers = next;
  }

  bool set = true;
  // After the first option that fails the rest are skipped, and a single test before the transfer
  // catches it. libcurl reads numeric options as long or curl_off_t, hence the L suffixes and
  // casts.
  const auto opt = [&](CURLoption option, auto value) {
    if (set && curl_easy_setopt(curl, option, value) != CURLE_OK) set = false;
  };
  opt(CURLOPT_URL, url.c_str());
  opt(CURLOPT_PROTOCOLS_STR, request.schemes == Schemes::HttpsOnly ? "https" : "https,http");
  // A redirect is answered as an ordinary response with its 3xx status. Following it would lead to
  // an address that address_allowed() never saw.
  opt(CURLOPT_FOLLOWLOCATION, 0L);
  if (request.method == Method::Post) {
    const std::string& body = request.form ? *request.form : std::string();
    opt(CURLOPT_POST, 1L);
    // The size must be set before the body is copied; otherwise libcurl measures up to the first
    // NUL and would cut a body that holds one.
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    opt(CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    opt(CURLOPT_HTTPGET, 1L);
  }
  opt(CURLOPT_USERAGENT, agent.c_str());
  // libcurl does not copy this list, so it has to outlive the transfer; EasyHandle keeps it.
  opt(CURLOPT_HTTPHEADER, handle.headers);
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  opt(CURLOPT_NOSIGNAL, 1L);  // a worker thread: no alarm signals for name look-ups
  opt(CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to name the host being contacted, on top of the chain check above.
  opt(CURLOPT_SSL_VERIFYHOST, 2L);
  opt(CURLOPT_ERRORBUFFER, error_text);
  opt(CURLOPT_HEADERFUNCTION, &on_header);
  opt(CURLOPT_HEADERDATA, &t);
  opt(CURLOPT_WRITEFUNCTION, &on_body);
  opt(CURLOPT_WRITEDATA, &t);
  if (trusted_certificates_) opt(CURLOPT_CAINFO, trusted_certificates_->c_str());
  if (!set) return failure(Failure::Kind::NoAnswer, "the HTTPS client could not be set up");

  const CURLcode code = curl_easy_perform(curl);
  // libcurl's error buffer can name the host and port; its generic text for the code does not.
  const std::string why = curl_easy_strerror(code);
  // Without a final head there is no status to report, whatever libcurl's code says. A time-out
  // before the head is therefore NoAnswer, and one in the middle of the body is Broken with its
  // status.
  if (!t.head_complete) {
    if (code == CURLE_OK) return failure(Failure::Kind::NoAnswer, "the server sent no response");
    return failure(Failure::Kind::NoAnswer, why);
  }
  // Tested before the code, because refusing a piece in on_body() also makes libcurl report a
  // write error, which would otherwise come out as Broken.
  if (t.too_large)
    return failure(Failure::Kind::TooLarge,
                   fmt::format("the response is larger than {} KiB", request.max_body / 1024), t.status);
  if (code != CURLE_OK) return failure(Failure::Kind::Broken, why, t.status);
  // Any final status counts as an answer, 404 and 500 included; judging it is left to the caller.
  return Response{t.status, std::move(t.body)};
}

}  // namespace velquorn::https_client
