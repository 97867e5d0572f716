/*
 * Keeps this machine's pairing with a host in a small JSON file and gives a JSON view of it.
 * Loading is all or nothing: a file that is not a complete pairing gives nullopt, just as a
 * missing one does. host_profile_text writes what load_host_profile reads, so a new member belongs
 * in both.
 */
#include "net/client_profile.h"

#include <fmt/format.h>

#include "common/file_io.h"

namespace velquorn::net {

namespace {
// A pairing is four short texts; anything near this size is not one.
constexpr std::size_t kLargestProfile = 64 * 1024;

// dump throws on invalid UTF-8 by default; with replace the save goes through, but U+FFFD stands
// in for the bad bytes.
std::string quoted(const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); }
}  // namespace

std::optional<HostProfile> load_host_profile(const std::filesystem::path& root) {
  auto text = file_io::read_whole_file(root / kHostProfileFile, file_io::given_path(kLargestProfile));
  if (!text) return std::nullopt;
  // The strict reader: a member given twice or text after the object makes the file unreadable.
  auto read = parse_json_without_repeated_keys(*text);
  if (!read.value || !read.value->is_object()) return std::nullopt;
  const json& v = *read.value;
  HostProfile profile;
  for (auto [field, name] : {std::pair{&profile.address, "address"},
                             std::pair{&profile.fingerprint, "fingerprint"},
                             std::pair{&profile.device_token, "device_token"}}) {
    const auto it = v.find(name);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  // An absent or null last_login keeps the profile's default; any other non-string refuses the
  // whole file.
  if (const auto it = v.find("last_login"); it != v.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    profile.last_login = it->get<std::string>();
  }
  return profile;
}

std::string host_profile_text(const HostProfile& profile) {
  // Doubled braces are fmt's escape for single ones.
  return fmt::format("{{\n  \"address\": {},\n  \"fingerprint\": {},\n  \"device_token\": {},\n  \"last_login\": {}\n}}",
                     quoted(profile.address), quoted(profile.fingerprint), quoted(profile.device_token),
                     quoted(profile.last_login));
}

std::optional<std::string> save_host_profile(const std::filesystem::path& root, const HostProfile& profile) {
  // Zero means the file was replaced; the caller sees that success as nullopt.
  if (const int err = file_io::replace_private_file(root / kHostProfileFile, host_profile_text(profile)); err != 0)
    return fmt::format("could not save the connection: {}", file_io::os_error_text(err));
  return std::nullopt;
}

json host_profile_view(const HostProfile& profile) {
  // The view leaves out device_token.
  json v = json::object();
  v["address"] = profile.address;
  v["fingerprint"] = profile.fingerprint;
  v["last_login"] = profile.last_login;
  return v;
}

}  // namespace velquorn::net
