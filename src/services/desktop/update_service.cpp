#include "services/desktop/update_service.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "common/product.h"
#include "common/text.h"

#ifndef VELQUORN_UPDATE_MANIFEST_URL
#error "VELQUORN_UPDATE_MANIFEST_URL is set by the build (CMake cache variable of the same name)"
#endif

namespace velquorn::update_service {

namespace fs = std::filesystem;

const std::string_view kManifestUrl = VELQUORN_UPDATE_MANIFEST_URL;

namespace {

// The manifest is a few hundred bytes; a server that sends more than this is not serving it.
constexpr std::size_t kMaxBody = 1024 * 1024;

std::unexpected<AppError> refuse(std::string message) {
  return fail(AppError::validation(std::move(message)));
}

std::unexpected<AppError> no_answer(std::string_view why) {
  return refuse(fmt::format("Could not check for updates ({}).", why));
}

std::unexpected<AppError> unexpected_response(std::string_view why) {
  return refuse(fmt::format("Unexpected update response: {}", why));
}

// The leading ASCII digits of a piece as a number; 0 without digits or beyond 64 bits.
std::uint64_t leading_number(std::string_view piece) {
  std::uint64_t value = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// libcurl's global set-up, once per process before the first client.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only a web address is offered for download: the page opens it with the desktop's default
// handler, which must never be handed a local file or a script address from outside.
bool is_web_address(std::string_view url) {
  init_curl_once();
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool web = false;
  if (curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) ==
      CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string_view s(scheme);  // curl gives it in lower case
      web = (s == "https" || s == "http") && host[0] != '\0';
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(parsed);
  return web;
}

struct Transfer {
  CURL* curl = nullptr;
  bool head_complete = false;  // the final response head has arrived
  long status = 0;
  bool too_large = false;
  std::string body;
};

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
      if (code > 299) return 0;  // its body is of no use: stop here
    }
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t.body.size() + n > kMaxBody) {
    t.too_large = true;
    return 0;
  }
  t.body.append(data, n);
  return n;
}

struct EasyHandle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
};

}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view version) {
  std::string_view rest = unicode::trim_white_space(version);
  while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  for (;;) {
    const auto dot = rest.find('.');
    parts.push_back(leading_number(rest.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

bool is_newer(std::string_view latest, std::string_view current) {
  // Lexicographic order, in which a list that is a prefix of another is the smaller.
  return version_parts(latest) > version_parts(current);
}

bool running_in_flatpak(const char* flatpak_id, const fs::path& info_path) {
  if (flatpak_id && unicode::is_valid_utf8(flatpak_id)) return true;
  std::error_code ec;
  return fs::exists(info_path, ec);
}

bool running_in_flatpak() {
  return running_in_flatpak(std::getenv("FLATPAK_ID"), "/.flatpak-info");
}

Result<json> fetch_update_manifest(const FetchOptions& options) {
  init_curl_once();
  EasyHandle handle;
  if (!handle.curl) return no_answer("the HTTPS client could not be created");
  CURL* curl = handle.curl;
  Transfer t;
  t.curl = curl;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string agent = fmt::format("{}/{}", kProductName, kVersion);
  // The one header besides the host: curl's default "Accept" is left out.
  handle.headers = curl_slist_append(nullptr, "Accept:");

  bool set = handle.headers != nullptr;
  const auto opt = [&](CURLoption option, auto value) {
    if (set && curl_easy_setopt(curl, option, value) != CURLE_OK) set = false;
  };
  opt(CURLOPT_URL, options.url.c_str());
  opt(CURLOPT_PROTOCOLS_STR, "https");
  opt(CURLOPT_HTTPGET, 1L);
  opt(CURLOPT_USERAGENT, agent.c_str());
  opt(CURLOPT_HTTPHEADER, handle.headers);
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  opt(CURLOPT_NOSIGNAL, 1L);  // a worker thread: no alarm signals for name look-ups
  opt(CURLOPT_SSL_VERIFYPEER, 1L);
  opt(CURLOPT_SSL_VERIFYHOST, 2L);
  opt(CURLOPT_ERRORBUFFER, error_text);
  opt(CURLOPT_HEADERFUNCTION, &on_header);
  opt(CURLOPT_HEADERDATA, &t);
  opt(CURLOPT_WRITEFUNCTION, &on_body);
  opt(CURLOPT_WRITEDATA, &t);
  if (options.trusted_certificates) opt(CURLOPT_CAINFO, options.trusted_certificates->c_str());
  if (!set) return no_answer("the HTTPS client could not be set up");

  const CURLcode code = curl_easy_perform(curl);
  const std::string why = error_text[0] ? std::string(error_text) : curl_easy_strerror(code);
  if (!t.head_complete) {
    if (code == CURLE_OK) return no_answer("the server sent no response");
    return no_answer(why);
  }
  if (t.status < 200 || t.status > 299)
    return refuse(fmt::format("Update check failed (HTTP {}).", t.status));
  if (t.too_large)
    return unexpected_response(fmt::format("the response is larger than {} KiB", kMaxBody / 1024));
  if (code != CURLE_OK) return unexpected_response(why);

  try {
    return json::parse(unicode::repair_utf8(t.body));
  } catch (const json::exception& e) {
    // The reader's description without its "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (const auto end = what.find("] "); end != std::string_view::npos)
        what.remove_prefix(end + 2);
    }
    return unexpected_response(what);
  }
}

Result<UpdateManifest> read_update_manifest(const json& value) {
  if (!value.is_object()) return refuse("Update manifest is missing a version.");
  const auto version = value.find("version");
  if (version == value.end() || !version->is_string())
    return refuse("Update manifest is missing a version.");
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  return UpdateManifest{version->get<std::string>(), text("url"), text("notes")};
}

UpdateCheckResult compare_with_build(const UpdateManifest& manifest) {
  const std::string current(kVersion);
  UpdateCheckResult r;
  r.current_version = current;
  r.latest_version = manifest.version;
  r.update_available = is_newer(manifest.version, current);
  r.download_url = manifest.url && is_web_address(*manifest.url) ? *manifest.url
                                                                 : std::string(kDefaultDownloadUrl);
  r.notes = manifest.notes;
  return r;
}

namespace {

std::mutex source_mutex;
std::optional<FetchOptions> pointed_source;  // guarded by source_mutex

}  // namespace

FetchOptions manifest_source() {
  std::lock_guard lock(source_mutex);
  return pointed_source.value_or(FetchOptions{});
}

void set_manifest_source(std::optional<FetchOptions> source) {
  std::lock_guard lock(source_mutex);
  pointed_source = std::move(source);
}

Result<UpdateCheckResult> check_for_update(const FetchOptions& options, bool in_flatpak) {
  if (in_flatpak) {
    const std::string current(kVersion);
    UpdateCheckResult r;
    r.current_version = current;
    r.latest_version = current;
    r.managed_externally = true;
    return r;
  }
  auto body = fetch_update_manifest(options);
  if (!body) return fail(body.error());
  auto manifest = read_update_manifest(*body);
  if (!manifest) return fail(manifest.error());
  return compare_with_build(*manifest);
}

}  // namespace velquorn::update_service
