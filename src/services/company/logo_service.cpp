#include "services/company/logo_service.h"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/file_io.h"

namespace velquorn::logo_service {

namespace {

std::string errno_message(int err) { return std::error_code(err, std::system_category()).message(); }

AppError refusal(std::string_view text) { return AppError::other(std::string(text)); }

}  // namespace

std::optional<ImageFormat> detect_image_format(std::string_view head) {
  if (head.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return ImageFormat::png;
  if (head.starts_with("\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (head.starts_with("GIF89a") || head.starts_with("GIF87a")) return ImageFormat::gif;
  if (head.starts_with("BM")) return ImageFormat::bmp;
  if (head.starts_with(std::string_view("II*\0", 4)) || head.starts_with(std::string_view("MM\0*", 4)))
    return ImageFormat::tiff;
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r' || head[2] == '#'))
    return ImageFormat::pnm;
  return std::nullopt;
}

std::optional<std::string_view> detect_image_media_type(std::string_view head) {
  const auto format = detect_image_format(head);
  if (!format) return std::nullopt;
  switch (*format) {
    case ImageFormat::png: return "image/png";
    case ImageFormat::jpeg: return "image/jpeg";
    case ImageFormat::gif: return "image/gif";
    case ImageFormat::bmp: return "image/bmp";
    case ImageFormat::tiff:
    case ImageFormat::pnm: return std::nullopt;
  }
  return std::nullopt;
}

Result<std::string> read_logo_preview(const std::filesystem::path& path) {
  const std::string name = path.string();
  struct stat info {};
  if (name.empty() || name.find('\0') != std::string::npos || ::stat(name.c_str(), &info) != 0)
    return fail(refusal(kMissingText));
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxLogoBytes) return fail(refusal(kTooLargeText));

  // Non-blocking: a named pipe given as the path must not hang the worker; it fails to read
  // instead. The file may have grown since it was looked up: reading stops one byte past the
  // limit, so no more than that is ever held, and such a file gets the size sentence after all.
  auto read = file_io::read_whole_file(name, file_io::given_path(kMaxLogoBytes));
  if (!read && read.error().over_limit) return fail(refusal(kTooLargeText));
  if (!read && read.error().not_regular) return fail(refusal(kNotAnImageText));
  if (!read)
    return fail(AppError::other(
        fmt::format("Could not read that file: {}", errno_message(read.error().error_number))));
  const std::string& bytes = *read;

  const auto media_type = detect_image_media_type(bytes);
  if (!media_type) return fail(refusal(kNotAnImageText));
  return fmt::format("data:{};base64,{}", *media_type, base64::encode(bytes));
}

}  // namespace velquorn::logo_service
