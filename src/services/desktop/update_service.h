#pragma once
// Whether a newer version of the program has been published: the maker's download server serves
// a small manifest, "latest.json", over HTTPS, and its version is compared with this build's.
// Nothing is downloaded or installed; the page offers the manifest's download address.
//
// Every failure is the Validation kind, so the page receives "Validation error: " and one of
//   "Could not check for updates ({})."   no answer: no network, refused, TLS, time-out
//   "Update check failed (HTTP {})."      a status outside 200-299
//   "Unexpected update response: {}"      the body could not be read, or is not JSON
//   "Update manifest is missing a version."
#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/https_client.h"
#include "common/json.h"
#include "models/desktop/update.h"

namespace velquorn::update_service {

using models::UpdateCheckResult;

// Where the manifest is fetched from; set when the program is built.
extern const std::string_view kManifestUrl;
// Offered when the manifest names no usable download address: the product's page.
inline constexpr std::string_view kDefaultDownloadUrl = "https://velquorn.com/";
inline constexpr std::chrono::milliseconds kTimeout{10'000};
// Names a manifest server on this machine (the browser tests' fake) in place of the built-in
// address, so that a test run asks nothing of the maker's server. Only plain http to a loopback
// host is taken; any other value is ignored.
inline constexpr const char* kTestManifestVariable = "VELQUORN_TEST_UPDATE_MANIFEST_URL";

struct UpdateManifest {
  std::string version;             // as served, not trimmed
  std::optional<std::string> url;  // absent when missing or not a text
  std::optional<std::string> notes;
};

// --- versions ---------------------------------------------------------------------------------

// The numbers of a version text: white space trimmed, leading "v"/"V" removed, split at every
// "." (empty pieces kept), each piece read by its leading ASCII digits; a piece without one, or
// beyond the unsigned 64-bit range, counts 0.
std::vector<std::uint64_t> version_parts(std::string_view version);
// Compared from the left; when one list is a prefix of the other, the longer is newer.
bool is_newer(std::string_view latest, std::string_view current);

// --- where the program runs -------------------------------------------------------------------

// Inside a Flatpak sandbox updates come through the sandbox: `flatpak_id` is the value of
// FLATPAK_ID (null when unset; a value that is not UTF-8 text counts as unset), else the marker
// file or folder `info_path` decides.
bool running_in_flatpak(const char* flatpak_id, const std::filesystem::path& info_path);
bool running_in_flatpak();  // this process: $FLATPAK_ID and "/.flatpak-info"

// --- the manifest -------------------------------------------------------------------------------

struct FetchOptions {
  std::string url = std::string(kManifestUrl);
  // Certificates to trust instead of the system's (tests' own authority). Verification of the
  // server's certificate and name is never switched off.
  std::optional<std::filesystem::path> trusted_certificates;
  std::chrono::milliseconds timeout = kTimeout;  // from connecting until the body has been read
  // https only, save for the loopback server of kTestManifestVariable.
  https_client::Schemes schemes = https_client::Schemes::HttpsOnly;
};

// One HTTPS GET of the manifest, answered by its body parsed as JSON.
Result<json> fetch_update_manifest(const FetchOptions& options);

// The manifest's members; a JSON value that is not an object with a text `version` is refused.
Result<UpdateManifest> read_update_manifest(const json& value);

// The reply for a fetched manifest.
UpdateCheckResult compare_with_build(const UpdateManifest& manifest);

// The whole check: inside a sandbox the reply says so at once and nothing is requested.
Result<UpdateCheckResult> check_for_update(const FetchOptions& options, bool in_flatpak);

// Where the program's own check asks: the built-in manifest address, unless a test has pointed it
// at a server of its own (tests only; nullopt goes back to the built-in one) or
// kTestManifestVariable names a loopback one (`variable` is its value, null when unset).
FetchOptions manifest_source(const char* variable);
FetchOptions manifest_source();  // with the variable of this process
void set_manifest_source(std::optional<FetchOptions> source);

}  // namespace velquorn::update_service
