#pragma once
// The pairing this machine keeps with a host: "remote-host.json" in the data root, one for the
// machine whatever company is open here.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velquorn::net {

inline constexpr std::string_view kHostProfileFile = "remote-host.json";

struct HostProfile {
  std::string address;       // "host:port", as pairing stored it
  std::string fingerprint;   // of the certificate the host presented at pairing
  std::string device_token;  // as kept in the file (see TokenGuard); never leaves the back end
  std::string last_login;    // empty until a sign-in succeeds
};

// How the device token is kept in the file. Without functions it is kept as it is; the client
// commands keep it under the open company's encryption while that is on, as the company's other
// secrets are kept.
struct TokenGuard {
  // The text kept for a token, or the sentence why it cannot be kept.
  std::function<std::expected<std::string, std::string>(std::string_view token)> seal;
  // The token of a kept text, or none when it cannot be opened here.
  std::function<std::optional<std::string>(std::string_view kept)> open;
};

// The stored pairing; nothing when the file is missing or cannot be read as one (a damaged file
// counts as no pairing).
std::optional<HostProfile> load_host_profile(const std::filesystem::path& root);

// Replaces the whole file in one step (mode 0600); the sentence "could not save the connection: …"
// when it cannot be written.
std::optional<std::string> save_host_profile(const std::filesystem::path& root, const HostProfile& profile);

// The file's text: pretty-printed, members in a fixed order, no line break at the end.
std::string host_profile_text(const HostProfile& profile);

// What the page receives of a pairing: address, fingerprint and last login, no token.
json host_profile_view(const HostProfile& profile);

}  // namespace velquorn::net
