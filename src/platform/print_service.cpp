/*
 * Turns PDF bytes or a finished print file into a preview file in the private folder and has the
 * desktop open it. A print job takes two calls: temp_print_path() prepares the folder and gives a
 * path, and once the caller has written the PDF there, print_pdf_file() checks that path, reads
 * the file and passes its bytes down the same route as a preview. Path texts are compared as lists
 * of components, and names pass through sanitize_file_name() before they become part of a file
 * name. No state is kept between calls except the files themselves.
 */
#include "platform/print_service.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "common/file_io.h"
#include "common/text.h"
#include "platform/platform.h"
#include "services/desktop/file_service.h"

namespace velquorn::print_service {

namespace fs = std::filesystem;

namespace {

std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path text taken apart with "/" and "\" both as separators; "." components are dropped.
struct SplitPath {
  bool drive = false;   // began with a drive such as "C:"
  bool rooted = false;  // began (after any drive) with a separator
  // Views into the text given to split_path(), so that text must outlive them.
  std::vector<std::string_view> parts;
};

// "C:\tmp\.\a.pdf" gives drive and rooted set and the parts "tmp" and "a.pdf". A ".." is kept as a
// part, so callers have to deal with it themselves.
SplitPath split_path(std::string_view text) {
  SplitPath out;
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
    out.drive = true;
    text.remove_prefix(2);
  }
  // Tested after the drive is removed: "C:a" has a drive but is not rooted.
  out.rooted = !text.empty() && is_separator(text.front());
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (end > i) {
      const std::string_view part = text.substr(i, end - i);
      if (part != ".") out.parts.push_back(part);
    }
    i = end;
  }
  return out;
}

bool is_unicode_number(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// `bytes` random bytes from the system's secure source, as lower-case hexadecimal.
Result<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
    return plain("The system's secure random source is not available.");
  std::string out;
  out.reserve(2 * bytes);
  // Two digits per byte, zero-padded, keep the length fixed: the byte 10 gives "0a".
  for (unsigned char b : raw) out += fmt::format("{:02x}", b);
  return out;
}

}  // namespace

// "Invoice 7/2.b" gives "Invoice-7-2-b". Different names can meet in one result: "a b" and "a/b"
// both give "a-b".
std::string sanitize_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unicode::Utf8Char c = unicode::decode_utf8_at(name, i);
    // An ill-formed sequence is replaced like any other character.
    const auto cp = static_cast<UChar32>(c.code_point);
    if (c.well_formed && (cp == '_' || u_isUAlphabetic(cp) || is_unicode_number(cp)))
      out.append(name.substr(i, c.size));
    else
      out += '-';
    i += c.size;
  }
  return out;
}

std::optional<std::string> file_stem(std::string_view path) {
  const SplitPath split = split_path(path);
  if (split.parts.empty()) return std::nullopt;
  const std::string_view last = split.parts.back();
  // Without this test the search for the last dot would give "." as the stem of "..".
  if (last == "..") return std::nullopt;
  const auto dot = last.rfind('.');
  // "report.tar.gz" gives "report.tar", while ".pdf" stays ".pdf".
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

// An existing folder is no error for mkdir, so a repeated call goes on to the checks. The owner is
// compared before the mode is touched; a folder of this user with mode 0750 has group bits within
// 077 and is narrowed to 0700.
Result<fs::path> print_folder(const fs::path& private_folder) {
  const fs::path folder = private_folder / kPrintFolderName;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return plain(file_service::os_error_text(errno));
  // Checked through a descriptor opened without following a link, so what is checked is what is
  // used.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return plain(file_service::os_error_text(errno));
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (st.st_uid != ::getuid())
    err = EACCES;
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
    err = errno;
  ::close(fd);
  // The error was kept in `err` because close() may change errno.
  if (err != 0) return plain(file_service::os_error_text(err));
  return folder;
}

Result<std::string> temp_print_path(const fs::path& private_folder, std::string_view name) {
  auto folder = print_folder(private_folder);
  if (!folder) return fail(folder.error());
  const auto stem = file_stem(name);
  // Four bytes make the eight digits of the name, which keep two prints of the same document
  // apart.
  auto digits = random_hex(4);
  if (!digits) return fail(digits.error());
  const std::string file =
      fmt::format("{}-{}.pdf", stem ? sanitize_file_name(*stem) : std::string("print"), *digits);
  return platform::path_text((*folder / file).string());
}

Result<fs::path> print_file_at(const fs::path& print_folder, std::string_view path) {
  const SplitPath split = split_path(path);
  const SplitPath folder = split_path(print_folder.native());
  const auto refused = [] { return plain(std::string(kNotAPrintFile)); };
  // Also guarantees at least one part, so the size minus one below cannot wrap round.
  if (!split.rooted || split.drive || split.parts.empty()) return refused();
  if (std::ranges::find(split.parts, std::string_view("..")) != split.parts.end()) return refused();
  const std::span<const std::string_view> parent(split.parts.data(), split.parts.size() - 1);
  if (!std::ranges::equal(parent, folder.parts)) return refused();
  // Built from the known folder and the last component alone, so the spelling of the passed path
  // has no influence on where the file is read.
  return print_folder / std::string(split.parts.back());
}

Status open_pdf_preview_in(platform::Platform& platform, const fs::path& private_folder,
                           std::string_view bytes, std::string_view name) {
  // The ".pdf" ending also keeps a preview named "print" from colliding with the print folder:
  // "velquorn-print.pdf" beside "velquorn-print".
  const fs::path file = private_folder / ("velquorn-" + sanitize_file_name(name) + ".pdf");
  // Written beside and renamed over the name: a link or a file planted under it is replaced, never
  // written through, and a viewer that still shows the old content keeps it intact.
  if (auto written = file_io::replace_file_contents(
          file.native(), bytes,
          {.failure_prefix = "Could not write the preview file: ", .mode = 0600});
      !written)
    return written;
  if (auto opened = platform.open_path(file); !opened)
    return plain("Could not open a PDF viewer: " + opened.error().message);
  return {};
}

Status open_pdf_preview(platform::Platform& platform, std::string_view bytes,
                        std::string_view name) {
  auto folder = platform.private_folder();
  if (!folder) return plain("Could not write the preview file: " + folder.error().message);
  return open_pdf_preview_in(platform, *folder, bytes, name);
}

// The viewer is given a copy under the preview name, so the print file can go as soon as the
// desktop has accepted the request. "Bill-0a1b2c3d.pdf" is shown as "velquorn-Bill-0a1b2c3d.pdf".
Result<std::string> print_pdf_file(platform::Platform& platform, const fs::path& private_folder,
                                   std::string_view path) {
  auto file = print_file_at(private_folder / kPrintFolderName, path);
  if (!file) return fail(file.error());
  // The print folder holds only files the program wrote; a link there is not followed.
  auto bytes = file_service::read_whole_file(*file, /*follow_links=*/false);
  if (!bytes) return fail(bytes.error());
  const auto stem = file_stem(path);
  if (auto shown = open_pdf_preview_in(platform, private_folder, *bytes,
                                       stem ? *stem : std::string("print"));
      !shown)
    return fail(shown.error());
  ::unlink(file->c_str());  // a print file left behind does no harm
  return std::string("viewer");
}

}  // namespace velquorn::print_service
