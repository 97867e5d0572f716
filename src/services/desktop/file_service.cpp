/*
 * Moves file contents between disk and base64 text, and finds bundled PDF form templates by name.
 * Reads all pass through read_whole_file, which applies the size limit and turns each kind of
 * failure into a short phrase that callers can put a prefix to. A template is looked for in a
 * fixed order of folders, and the first copy that can be read wins.
 */
#include "services/desktop/file_service.h"

#include <fmt/format.h>

#include <utility>

#include "common/base64.h"
#include "common/file_io.h"

namespace velquorn::file_service {

namespace fs = std::filesystem;

namespace {

std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

}  // namespace

Result<std::string> read_whole_file(const fs::path& path, bool follow_links) {
  file_io::ReadOptions options = file_io::given_path(kMaxReadBytes);
  options.follow_links = follow_links;
  auto bytes = file_io::read_whole_file(path, options);
  if (bytes) return std::move(*bytes);
  // The specific causes are tested before the system error number, which serves as the fallback.
  if (bytes.error().not_regular) return plain("it is not a regular file");
  if (bytes.error().nul_in_path) return plain(std::string(file_io::kNulInPathText));
  // The limit is spelled out here and not built from kMaxReadBytes, so a change to the constant
  // needs a change to this text.
  if (bytes.error().over_limit) return plain("it is larger than 64 MB");
  return plain(os_error_text(bytes.error().error_number));
}

Result<std::string> decode_payload(std::string_view data_base64) {
  auto bytes = base64::decode(data_base64);
  if (!bytes) return plain("Invalid data: " + bytes.error().message);
  return std::move(*bytes);
}

Status write_file_bytes(const fs::path& path, std::string_view data_base64) {
  // Decoding finishes before the file is touched, so a malformed payload leaves the old contents
  // in place.
  auto bytes = decode_payload(data_base64);
  if (!bytes) return fail(bytes.error());
  return file_io::replace_file_contents(path.native(), *bytes);
}

Result<std::string> read_file_base64(const fs::path& path) {
  auto bytes = read_whole_file(path);
  // The phrase completes the sentence, as in "Failed to read file: it is larger than 64 MB".
  if (!bytes) return plain("Failed to read file: " + bytes.error().message);
  return base64::encode(*bytes);
}

// Each folder is found on its own and left unset on failure, so losing one still leaves the other
// to search.
TemplateFolders running_template_folders() {
  TemplateFolders folders;
  std::error_code ec;
  // On Linux this link names the running program, wherever it was started from.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && program.has_parent_path()) folders.resource = program.parent_path();
  const fs::path working = fs::current_path(ec);
  if (!ec) folders.working = working;
  return folders;
}

bool is_template_name(std::string_view name) {
  // The bound keeps the file name legal and the refusal that quotes the name short.
  if (name.empty() || name.size() > kMaxTemplateName) return false;
  for (const char c : name) {
    // Dots and slashes are outside these ranges, so a name such as ../x cannot lead out of the
    // forms folder. Accented letters fail too, as their UTF-8 bytes match no range.
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The order of the list is the order of the search: beside the program first, then the working
// folder. The name goes into the path unchecked, so callers run is_template_name beforehand.
std::vector<fs::path> template_candidates(std::string_view name, const TemplateFolders& folders) {
  const std::string file = std::string(name) + ".pdf";
  std::vector<fs::path> candidates;
  if (folders.resource) candidates.push_back(*folders.resource / "forms" / file);
  if (folders.working) {
    candidates.push_back(*folders.working / "forms" / file);
    candidates.push_back(*folders.working / "src-desktop" / "forms" / file);
  }
  return candidates;
}

Result<std::string> read_form_template(std::string_view name, const TemplateFolders& folders) {
  if (!is_template_name(name)) return plain("Invalid template name");
  for (const fs::path& candidate : template_candidates(name, folders)) {
    // A copy that is missing, locked or unreadable is passed over: the next one may do.
    if (auto bytes = read_whole_file(candidate)) return base64::encode(*bytes);
  }
  return plain(fmt::format(
      "Form template '{}' not found. It should be bundled under src-desktop/forms/{}.pdf.", name,
      name));
}

}  // namespace velquorn::file_service
