#pragma once
// Whole files carried between the page and the core as base64 text, and the blank tax-form
// templates that the form-filling screens read.
//
// Every failure here is a plain sentence for the page (the Other kind, shown without a prefix).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"

namespace velquorn::file_service {

// The system's description of an error number as the page shows it (made in common/file_io).
using file_io::os_error_text;

// The most a command reads from a path it was given.
inline constexpr std::size_t kMaxReadBytes = 64u << 20;

// The bytes of a whole regular file of at most kMaxReadBytes, opened without blocking. With
// `follow_links` false a link in the last place is refused instead of read through. The error is
// "it is not a regular file", "it is larger than 64 MB" or os_error_text() of the failure.
Result<std::string> read_whole_file(const std::filesystem::path& path, bool follow_links = true);

// The bytes of a `dataBase64` argument; a text that is not canonical base64 gives
// "Invalid data: " and the decoder's description.
Result<std::string> decode_payload(std::string_view data_base64);

// Replaces (or creates) the file at `path` with the decoded bytes, through file_io's checked write
// (a full path, never the program's own data); the folder must exist. Nothing is written when the
// text does not decode. Failures: "Invalid data: {}", "Failed to write file: {}", or one of
// file_io's refusals.
Status write_file_bytes(const std::filesystem::path& path, std::string_view data_base64);

// The whole file as base64; "Failed to read file: {}" when it cannot be read.
Result<std::string> read_file_base64(const std::filesystem::path& path);

// --- blank tax-form templates -------------------------------------------------------------------

// Where templates are looked for: "forms" in the program's resource folder, then "forms" and
// "src-desktop/forms" in the working folder. A folder that cannot be determined is left out.
struct TemplateFolders {
  std::optional<std::filesystem::path> resource;  // the folder holding the program file
  std::optional<std::filesystem::path> working;   // the process's current working folder
};
TemplateFolders running_template_folders();

// One to kMaxTemplateName ASCII letters, digits or "_": a name that can only name a file in the
// folder.
inline constexpr std::size_t kMaxTemplateName = 64;
bool is_template_name(std::string_view name);

// The candidate files for a template name, in the order they are tried.
std::vector<std::filesystem::path> template_candidates(std::string_view name,
                                                       const TemplateFolders& folders);

// The first candidate that can be read, as base64. "Invalid template name" for a name that is
// not one; "Form template '{name}' not found. It should be bundled under
// src-desktop/forms/{name}.pdf." when no candidate can be read.
Result<std::string> read_form_template(std::string_view name, const TemplateFolders& folders);

}  // namespace velquorn::file_service
