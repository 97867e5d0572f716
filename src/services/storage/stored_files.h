#pragma once
// The files a company keeps in its own folders (`receipts`, `attachments`): one file per row,
// named by a fresh UUID and an extension taken from the name the file came with.
//
// The name a file came with is the sender's (a client machine's, through the host), so it may hold
// path separators or "..": only its last path component counts, and an extension is kept only when
// it is a short run of ASCII letters and digits. A row's `file_path` may come from another machine
// (a restored or accountant's copy), so nothing is read, removed or handed to another program by
// that path: the file is the folder joined with the row's `file_name`, and only a name this module
// could have made is accepted. Any other row counts as its file missing.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::stored_files {

// The longest extension kept; a longer one (or one with any other character) is dropped.
inline constexpr std::size_t kMaxExtension = 16;

// The most bytes a stored file may hold: the reader of PDF text takes no more, and every read of a
// stored or given file is bounded by it.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// How the extension is taken from the last path component of the name (split on "/" and "\").
enum class ExtensionRule {
  // The text after the component's last dot; none when it has no dot or its only dot is its
  // first character (".profile"). "notes." has the empty extension.
  after_last_dot,
  // The component's last piece when split at every dot: the whole component when it has no dot.
  last_dot_piece,
};

// The extension kept for the stored name, or none.
std::optional<std::string> stored_extension(std::string_view original_name, ExtensionRule rule);

// The UUID, and "." with the extension when there is one (the empty one too).
std::string stored_name(std::string_view uuid, const std::optional<std::string>& extension);

// A name stored_name() could have made: a lower-case version 4 UUID, then nothing or a dot and
// at most kMaxExtension ASCII letters and digits.
bool is_stored_name(std::string_view file_name);

// `folder` joined with `file_name` when that is a stored name, else none.
std::optional<std::filesystem::path> file_in(const std::filesystem::path& folder,
                                             std::string_view file_name);

// The folder `name` inside the company's folder, made with its parents when missing. Failure:
// `failure_prefix` and the system's reason (an Other error, shown alone).
Result<std::filesystem::path> ensure_folder(const std::filesystem::path& company_dir,
                                            std::string_view name, std::string_view failure_prefix);

// A file written into a folder under a new name.
struct Written {
  std::string file_name;
  std::filesystem::path path;
};

// Writes `bytes` as a new file in `folder`, named by a new UUID and `extension`. The file is
// created (never an existing one opened), and its parent is checked to be the folder. Failure:
// `failure_prefix` and the system's reason; nothing is left behind.
Result<Written> write_new(const std::filesystem::path& folder,
                          const std::optional<std::string>& extension, std::string_view bytes,
                          std::string_view failure_prefix);

// Removes a file this module wrote; 0 or the errno of the removal.
int remove_file(const std::filesystem::path& path) noexcept;

// The bytes of a stored file, bounded by kMaxFileBytes. A row whose name is not a stored name
// reads as a missing file (ENOENT). Failure: the errno (EFBIG for a file over the bound).
std::expected<std::string, int> read_stored(const std::filesystem::path& folder,
                                            std::string_view file_name);

// An error number of a stored file's read or write as the page shows it; EFBIG names the bound.
std::string failure_text(int error_number);

// The media types a stored file is given, by the lower-cased piece of its name.
enum class MediaTable {
  images_and_pdf,  // jpg, jpeg, png, gif, webp, pdf
  documents,       // those, and doc, docx, xls, xlsx, csv, txt, zip
};
std::optional<std::string> media_type(std::string_view lowered_piece, MediaTable table);

// The media type the first bytes of a file show: "image/jpeg", "image/png", "image/gif",
// "image/webp", "application/pdf", "application/zip" (which Office's newer documents are too) or
// "application/x-ole-storage" (Office's older documents); none for anything else, text included.
// The name plays no part: a file is what its bytes are.
std::optional<std::string_view> content_media_type(std::string_view bytes);

// What a company folder keeps, by content, before anything is written or handed to another program
// (the OCR program takes a text file it is given for a list of other files to read):
//   images_and_pdf: an image or a PDF by its first bytes, whatever its name; the media type kept
//                   is the content's.
//   documents:      a file whose name gives a media type (`named`) must be of that kind by its
//                   content (an image any image, a text no binary); the media type kept is the
//                   content's for an image or a PDF, else the named one. A name that gives none
//                   keeps none, and its content is not judged.
// Refusals are plain sentences.
Result<std::optional<std::string>> checked_media_type(std::string_view bytes,
                                                      const std::optional<std::string>& named,
                                                      MediaTable table);

// The folder a company's database lives in, which holds its `receipts` and `attachments`.
std::filesystem::path company_folder_of(const std::filesystem::path& database_file);

// The text of a path for a row's `file_path` (invalid sequences replaced).
std::string path_text(const std::filesystem::path& path);

}  // namespace velquorn::stored_files
