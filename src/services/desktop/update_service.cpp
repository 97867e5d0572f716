/*
 * Fetches a small JSON manifest, compares its version with this build's and answers with a result
 * for the page. check_for_update runs the steps in order: fetch_update_manifest gets and parses
 * the body, read_update_manifest picks out the typed members and compare_with_build fills in the
 * reply, and the first failure ends the chain. The options for a check come from manifest_source,
 * which prefers a source stored through set_manifest_source. That stored source is the only state
 * that changes while the program runs, and a mutex guards it.
 */
#include "services/desktop/update_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "common/https_client.h"
#include "common/product.h"
#include "common/text.h"

// The address the build was configured with (CMake cache variable VELQUORN_UPDATE_MANIFEST_URL).
#include "update_manifest_url.h"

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
    // Tested before multiplying, because unsigned arithmetic wraps silently. A value of
    // 1844674407370955161 can still take the digit 5, which gives the largest 64-bit number, while
    // a 6 in that place turns the whole piece into 0.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// Only a web address is offered for download: the page opens it with the desktop's default
// handler, which must never be handed a local file or a script address from outside.
bool is_web_address(std::string_view url) {
  const auto parts = https_client::scheme_and_host(url);
  return parts && (parts->scheme == "https" || parts->scheme == "http");
}

}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view version) {
  std::string_view rest = unicode::trim_white_space(version);
  while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  // The last piece is the one with no dot after it, so the list has at least one number even for
  // an empty text. "v1.10.0-beta" gives 1, 10, 0 and "1..2" gives 1, 0, 2.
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
  // The overload taking an error code does not throw on a file system error; a path that cannot be
  // examined counts as absent.
  return fs::exists(info_path, ec);
}

bool running_in_flatpak() {
  return running_in_flatpak(std::getenv("FLATPAK_ID"), "/.flatpak-info");
}

Result<json> fetch_update_manifest(const FetchOptions& options) {
  https_client::CurlTransport transport(options.trusted_certificates);
  https_client::Request request;
  request.url = options.url;
  request.schemes = options.schemes;
  request.max_body = kMaxBody;
  request.timeout = options.timeout;
  auto answer = transport.send(request);
  using Kind = https_client::Failure::Kind;
  if (!answer) {
    const auto& f = answer.error();
    // These two kinds have no status worth reporting, so they are sorted out first. For the rest a
    // status outside 200-299 outranks the reason: a failure that carries 404 is reported as HTTP
    // 404.
    if (f.kind == Kind::Address || f.kind == Kind::NoAnswer) return no_answer(f.why);
    if (f.status < 200 || f.status > 299)
      return refuse(fmt::format("Update check failed (HTTP {}).", f.status));
    return unexpected_response(f.why);
  }
  if (answer->status < 200 || answer->status > 299)
    return refuse(fmt::format("Update check failed (HTTP {}).", answer->status));

  try {
    // The repair comes first because the parser rejects text that is not UTF-8, and one bad byte
    // in the notes would otherwise cost the whole check.
    return json::parse(unicode::repair_utf8(answer->body));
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
  // A member of the wrong type counts as missing: {"version": "1.2", "url": 5} is accepted and has
  // no url.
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

FetchOptions manifest_source(const char* variable) {
  {
    std::lock_guard lock(source_mutex);
    // Copied while the lock is held, so a later set_manifest_source cannot change the options of a
    // check already under way.
    if (pointed_source) return *pointed_source;
  }
  FetchOptions options;
  if (!variable || !*variable) return options;
  const auto parts = https_client::scheme_and_host(variable);
  // Both tests are needed: the scheme test alone would take plain http to a distant host, and the
  // loopback rule alone would let an https address through. A refused value leaves the defaults,
  // address and https-only rule alike.
  if (!parts || parts->scheme != "http" ||
      !https_client::address_allowed(variable, https_client::Schemes::HttpsOrLoopbackHttp))
    return options;
  options.url = variable;
  options.schemes = https_client::Schemes::HttpsOrLoopbackHttp;
  return options;
}

FetchOptions manifest_source() { return manifest_source(std::getenv(kTestManifestVariable)); }

void set_manifest_source(std::optional<FetchOptions> source) {
  std::lock_guard lock(source_mutex);
  pointed_source = std::move(source);
}

Result<UpdateCheckResult> check_for_update(const FetchOptions& options, bool in_flatpak) {
  // The build's own version is given as the latest, so the reply is complete without a request.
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
