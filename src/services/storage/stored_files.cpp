/*
 * Keeps files in a folder under names made here, a fresh UUID with an optional extension, and
 * settles their media type by looking at the bytes. On the way in, stored_extension takes the
 * ending from the user's file name and write_new joins it to a new UUID; on the way out,
 * read_stored opens a name only after file_in has found it to be of that form. checked_media_type
 * holds the type a name claims against the content. Nothing is shared between calls, but the
 * folder must exist before write_new, which does not create it.
 */
#include "services/storage/stored_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/text.h"
#include "services/company/company_registry_service.h"
#include "services/company/logo_service.h"

namespace velquorn::stored_files {

namespace {

// Spelled out because std::isalnum depends on the locale and is undefined for a negative char,
// such as a UTF-8 byte where char is signed.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An empty extension passes, as the loop then finds nothing to refuse; stored_extension and
// is_stored_name both rely on this for names ending in a dot.
bool is_kept_extension(std::string_view ext) {
  if (ext.size() > kMaxExtension) return false;
  for (char c : ext)
    if (!is_ascii_alnum(c)) return false;
  return true;
}

// Cuts at either kind of slash, since the name may come from another system: "C:\scans\bill.pdf"
// gives "bill.pdf". A name ending in a slash gives an empty component.
std::string_view last_component(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

// The rules differ when there is no dot before an ending: under after_last_dot "README" and
// ".profile" have no extension, otherwise they give "README" and "profile". Under both, "a.tar.gz"
// gives "gz", the case of the letters is kept, and an ending with other characters or too long is
// dropped whole, not shortened.
std::optional<std::string> stored_extension(std::string_view original_name, ExtensionRule rule) {
  const std::string_view component = last_component(original_name);
  std::string_view ext;
  const auto dot = component.rfind('.');
  if (rule == ExtensionRule::after_last_dot) {
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // ".." names no file and has no extension.
    if (component == "..") return std::nullopt;
    ext = component.substr(dot + 1);
  } else {
    ext = dot == std::string_view::npos ? component : component.substr(dot + 1);
  }
  if (!is_kept_extension(ext)) return std::nullopt;
  return std::string(ext);
}

// No extension and an empty one differ: the first gives the bare UUID, the second the UUID with a
// trailing dot. is_stored_name accepts both.
std::string stored_name(std::string_view uuid, const std::optional<std::string>& extension) {
  std::string name(uuid);
  if (extension) {
    name += '.';
    name += *extension;
  }
  return name;
}

// The gate for names that come back from outside. A slash or a second dot cannot pass, so "../x"
// and a UUID followed by ".tar.gz" are refused; whoever widens the accepted form must keep
// separators out.
bool is_stored_name(std::string_view file_name) {
  constexpr std::size_t kUuid = 36;
  if (file_name.size() < kUuid) return false;
  if (!company_registry_service::is_canonical_uuid(file_name.substr(0, kUuid))) return false;
  const std::string_view rest = file_name.substr(kUuid);
  if (rest.empty()) return true;
  return rest.front() == '.' && is_kept_extension(rest.substr(1));
}

// Judges the name alone; a path in the answer does not mean that the file exists.
std::optional<std::filesystem::path> file_in(const std::filesystem::path& folder,
                                             std::string_view file_name) {
  if (!is_stored_name(file_name)) return std::nullopt;
  return folder / std::string(file_name);
}

Result<std::filesystem::path> ensure_folder(const std::filesystem::path& company_dir,
                                            std::string_view name, std::string_view failure_prefix) {
  const auto folder = company_dir / std::string(name);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An error from creating the folder, or from looking at it, is kept as it is. Only when the look
  // succeeds and finds something other than a folder is an error supplied here.
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return fail(AppError::other(std::string(failure_prefix) + file_io::os_error_text(ec.value())));
  return folder;
}

Result<Written> write_new(const std::filesystem::path& folder,
                          const std::optional<std::string>& extension, std::string_view bytes,
                          std::string_view failure_prefix) {
  auto failed = [&](int err) {
    return fail(AppError::other(std::string(failure_prefix) + failure_text(err)));
  };
  auto uuid = company_registry_service::new_uuid_v4();
  if (!uuid) return fail(std::move(uuid.error()));
  Written out{stored_name(*uuid, extension), {}};
  out.path = folder / out.file_name;
  // The name holds no separator by construction; a broken construction must not write elsewhere.
  if (!is_stored_name(out.file_name) || out.path.parent_path() != folder) return failed(EINVAL);
  // O_EXCL makes the open fail if the name is taken, even by a link, so no existing file is
  // overwritten and the unlink below removes only what this call created.
  const int fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failed(errno);
  int err = file_io::write_all(fd, bytes);
  // The first error is the one reported. The file is closed in every case, and a failure of close
  // counts too, as some file systems report a lost write only there.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(out.path.c_str());
    return failed(err);
  }
  return out;
}

// Gives 0 or the errno, so the caller decides whether a file already gone (ENOENT) matters.
int remove_file(const std::filesystem::path& path) noexcept {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::expected<std::string, int> read_stored(const std::filesystem::path& folder,
                                            std::string_view file_name) {
  const auto path = file_in(folder, file_name);
  // A name of the wrong form looks just like a missing file to the caller, and the disk is not
  // touched.
  if (!path) return std::unexpected(ENOENT);
  auto bytes = file_io::read_whole_file(*path, file_io::given_path(kMaxFileBytes));
  if (bytes) return std::move(*bytes);
  // These two refusals are turned into errno values so that one int carries every failure;
  // failure_text has its own sentence for EFBIG.
  if (bytes.error().over_limit) return std::unexpected(EFBIG);
  if (bytes.error().not_regular) return std::unexpected(EISDIR);
  return std::unexpected(bytes.error().error_number);
}

std::string failure_text(int error_number) {
  if (error_number == EFBIG) return "The file is larger than 16 MB, the most Velquorn keeps";
  return file_io::os_error_text(error_number);
}

// The piece is compared exactly, so "pdf" is found and "PDF" is not. A type marked as a document
// is given only for the documents table: "docx" has no type under images_and_pdf.
std::optional<std::string> media_type(std::string_view piece, MediaTable table) {
  struct Type {
    std::string_view piece, type;
    bool document;
  };
  // A type added here needs a row in kNamedKinds as well, or checked_media_type lets it through
  // without looking at the content.
  static constexpr Type kTypes[] = {
      {"jpg", "image/jpeg", false},
      {"jpeg", "image/jpeg", false},
      {"png", "image/png", false},
      {"gif", "image/gif", false},
      {"webp", "image/webp", false},
      {"pdf", "application/pdf", false},
      {"doc", "application/msword", true},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", true},
      {"xls", "application/vnd.ms-excel", true},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true},
      {"csv", "text/csv", true},
      {"txt", "text/plain", true},
      {"zip", "application/zip", true},
  };
  for (const auto& t : kTypes)
    if (t.piece == piece && (!t.document || table == MediaTable::documents)) return std::string(t.type);
  return std::nullopt;
}

std::optional<std::string_view> content_media_type(std::string_view bytes) {
  if (const auto image = logo_service::detect_image_format(bytes)) {
    switch (*image) {
      case logo_service::ImageFormat::png: return "image/png";
      case logo_service::ImageFormat::jpeg: return "image/jpeg";
      case logo_service::ImageFormat::gif: return "image/gif";
      // Kinds no folder keeps and the page cannot show.
      case logo_service::ImageFormat::bmp:
      case logo_service::ImageFormat::tiff:
      case logo_service::ImageFormat::pnm: return std::nullopt;
    }
  }
  // RIFF also wraps sound and video, so the tag at offset 8, after the four size bytes, decides.
  // The length test comes first because substr throws when it starts past the end.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.starts_with("%PDF-")) return "application/pdf";
  // The second mark is how an empty archive begins. DOCX and XLSX files are ZIP archives and are
  // reported as such.
  if (bytes.starts_with(std::string_view("PK\x03\x04", 4)) || bytes.starts_with(std::string_view("PK\x05\x06", 4)))
    return "application/zip";
  // The container of the older Word and Excel files; its first bytes do not tell the two apart.
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return "application/x-ole-storage";
  return std::nullopt;
}

namespace {

// Text as a spreadsheet or an editor writes it: no NUL byte, unless it is UTF-16 (marked so).
bool reads_as_text(std::string_view bytes) {
  // Needed before the NUL test: in UTF-16 an "A" is the bytes 41 00, so ordinary text would fail
  // it.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  return bytes.find('\0') == std::string_view::npos;
}

struct NamedKind {
  std::string_view named;    // the media type the name gives
  std::string_view content;  // what the content must show; empty: text
  std::string_view what;     // the kind in the refusal
};

// The image rows ask only for some image, so a PNG named .jpg passes. Word and Excel rows share a
// container type, so this check cannot tell one from the other.
constexpr NamedKind kNamedKinds[] = {
    {"image/jpeg", "image/", "an image"},
    {"image/png", "image/", "an image"},
    {"image/gif", "image/", "an image"},
    {"image/webp", "image/", "an image"},
    {"application/pdf", "application/pdf", "a PDF"},
    {"application/msword", "application/x-ole-storage", "a Word document"},
    {"application/vnd.ms-excel", "application/x-ole-storage", "an Excel workbook"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/zip",
     "a Word document"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/zip",
     "an Excel workbook"},
    {"application/zip", "application/zip", "a ZIP archive"},
    {"text/csv", "", "a text file"},
    {"text/plain", "", "a text file"},
};

bool is_image_or_pdf(std::string_view type) {
  return type.starts_with("image/") || type == "application/pdf";
}

}  // namespace

// For images_and_pdf the name is ignored and the content alone decides. For documents a file with
// no named type is accepted with no type, and a named type without a row in kNamedKinds is
// accepted unchecked.
Result<std::optional<std::string>> checked_media_type(std::string_view bytes,
                                                      const std::optional<std::string>& named,
                                                      MediaTable table) {
  const auto found = content_media_type(bytes);
  const bool picture = found && is_image_or_pdf(*found);
  if (table == MediaTable::images_and_pdf) {
    if (!picture)
      return fail(AppError::validation(
          "A receipt must be a JPEG, PNG, GIF or WebP image or a PDF, and this file's content is "
          "none of those"));
    return std::optional<std::string>(*found);
  }
  if (!named) return std::optional<std::string>();
  for (const auto& kind : kNamedKinds) {
    if (kind.named != *named) continue;
    const bool fits = kind.content.empty() ? reads_as_text(bytes)
                                           : found && found->starts_with(kind.content);
    if (!fits)
      return fail(AppError::validation(fmt::format(
          "This file is not {} as its name says, so it was not saved", kind.what)));
    break;
  }
  // For an image or PDF the content's type wins: a PNG named .jpg is recorded as image/png.
  // Otherwise the name's type stays, since the content of a DOCX shows no more than
  // application/zip.
  return std::optional<std::string>(picture ? std::string(*found) : *named);
}

// Made absolute first, because a bare "books.db" has an empty parent path. If that fails, the path
// is used as given.
std::filesystem::path company_folder_of(const std::filesystem::path& database_file) {
  std::error_code ec;
  auto full = std::filesystem::absolute(database_file, ec);
  return (ec ? database_file : full).parent_path();
}

// Linux file names are plain bytes and need not be UTF-8. The repaired text may differ from the
// real name, so files are to be opened by the path itself.
std::string path_text(const std::filesystem::path& path) {
  return unicode::repair_utf8(path.native());
}

}  // namespace velquorn::stored_files
