/*
 * Holds the behaviour that platforms share, plus helpers for addresses, file patterns, random text
 * and the private folder. The pick and save calls all become a DialogRequest for the subclass's
 * run_dialog, whose empty list means "cancelled". Addresses pass is_external_address before they
 * reach the subclass's launch_address. Downloads are refused and the private folder is found on
 * disk unless a subclass overrides those calls.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "common/file_io.h"
#include "common/json.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "models/record_io.h"
#include "platform/restart.h"

namespace velquorn::platform {

namespace fs = std::filesystem;

VQ_RECORD_DEFINE(DialogFilter)
VQ_REPLY_DEFINE(DownloadOffer);

std::optional<std::string> Platform::pick_file(const std::vector<DialogFilter>& filters,
                                               Window* owner) {
  auto chosen = run_dialog({DialogKind::OpenFile, filters, std::nullopt}, owner);
  // "Cancelled" becomes nullopt here, which also guarantees that front() below has an element.
  if (chosen.empty()) return std::nullopt;
  return std::move(chosen.front());
}

std::optional<std::vector<std::string>> Platform::pick_files(
    const std::vector<DialogFilter>& filters, Window* owner) {
  auto chosen = run_dialog({DialogKind::OpenFiles, filters, std::nullopt}, owner);
  // A caller that receives a list can rely on it holding at least one path.
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

std::optional<std::string> Platform::save_file(const std::optional<std::string>& suggested_name,
                                               const std::vector<DialogFilter>& filters,
                                               Window* owner) {
  auto chosen = run_dialog({DialogKind::SaveFile, filters, suggested_name}, owner);
  if (chosen.empty()) return std::nullopt;
  return std::move(chosen.front());
}

std::optional<std::string> Platform::pick_folder(Window* owner) {
  auto chosen = run_dialog({DialogKind::Folder, {}, std::nullopt}, owner);
  if (chosen.empty()) return std::nullopt;
  return std::move(chosen.front());
}

Status Platform::open_address(std::string_view address) {
  if (!is_external_address(address))
    return fail(AppError::validation(fmt::format(
        "Only web, e-mail and telephone addresses can be opened, not \"{}\".",
        unicode::echoed(address))));
  return launch_address(address);
}

Result<DownloadOffer> Platform::offer_download(std::string_view) {
  return fail(AppError::other(
      "This window saves files through its save dialog; downloads are for a page open in a "
      "browser."));
}

Result<fs::path> Platform::private_folder() const {
  return private_folder_in(private_folder_base());
}

void Platform::restart() { restart_program(); }

bool is_external_address(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : address.substr(0, colon)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    scheme.push_back(c);
  }
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  for (auto allowed : kAllowed) {
    if (scheme != allowed) continue;
    // A web address needs a host; "https:" alone or "https:relative" opens nothing useful.
    if (allowed.starts_with("http"))
      return address.substr(colon + 1).starts_with("//") && address.size() > colon + 3;
    return address.size() > colon + 1;
  }
  return false;
}

// Builds a glob that matches the extension in either case: "Pdf" gives "*.[pP][dD][fF]" and "7z"
// gives "*.7[zZ]". A lone "*" stays as it is and matches names without a dot too.
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      const char u = upper ? c : static_cast<char>(c - 'a' + 'A');
      pattern += {'[', l, u, ']'};
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Brackets take away a wildcard's meaning: "a*" gives "*.[aA][*]", which wants a real star
      // at the end.
      pattern += {'[', c, ']'};
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::string path_text(std::string_view raw) { return unicode::repair_utf8(raw); }

// The text is twice as long as the byte count, so 16 bytes give 32 digits; the fixed width keeps
// leading zeros, with 10 written as "0a". If the source fails, the caller gets an error and no
// partial text.
Result<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
    return fail(AppError::other("The system's secure random source is not available."));
  std::string out;
  out.reserve(2 * bytes);
  for (unsigned char b : raw) out += fmt::format("{:02x}", b);
  return out;
}

namespace {

AppError folder_error(const fs::path& folder, std::string_view why) {
  return AppError::io(
      fmt::format("the private folder {} cannot be used: {}", folder.string(), why));
}

}  // namespace

Result<fs::path> private_folder_in(const fs::path& base) {
  const fs::path folder = base / fmt::format("velquorn-{}", ::getuid());
  // A folder left by an earlier run is reused, so EEXIST is not a failure. The name may equally
  // have been taken by someone else, which is why the checks below run even on a folder just made.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(folder_error(folder, file_io::os_error_text(errno)));
  // Opened without following a link, then checked through the open descriptor, so nothing can
  // be swapped in between the check and the use.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, because building the message may itself change errno.
    const int err = errno;
    return fail(folder_error(folder, err == ELOOP || err == ENOTDIR
                                         ? "something other than a folder has that name"
                                         : file_io::os_error_text(err)));
  }
  struct stat st {};
  // Starts as success and collects the first failure instead of returning it, so the descriptor is
  // closed on every path.
  Status result;
  // Ownership is settled before the mode, since only a folder of this user's should be changed. A
  // mode of 0755 has 055 left under the mask and is narrowed to 0700; 0700 leaves nothing and is
  // not touched.
  if (::fstat(fd, &st) != 0)
    result = fail(folder_error(folder, file_io::os_error_text(errno)));
  else if (st.st_uid != ::getuid())
    result = fail(folder_error(folder, "it belongs to another user"));
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
    result = fail(folder_error(folder, file_io::os_error_text(errno)));
  ::close(fd);
  if (!result) return fail(result.error());
  return folder;
}

fs::path private_folder_base() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    const fs::path p(runtime);
    std::error_code ec;
    // A relative value, or one that names no existing directory, is passed over in favour of the
    // temporary folder.
    if (p.is_absolute() && fs::is_directory(p, ec)) return p;
  }
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  // The error code keeps an unusable temporary directory setting from throwing; "/tmp" stands in
  // for it.
  return ec ? fs::path("/tmp") : tmp;
}

}  // namespace velquorn::platform
