#include "services/logo_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "common/base64.h"

namespace velquorn::logo_service {

namespace {

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

AppError refusal(std::string_view text) { return AppError::other(std::string(text)); }

}  // namespace

std::optional<std::string_view> detect_image_media_type(std::string_view head) {
  if (head.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (head.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (head.starts_with("GIF89a") || head.starts_with("GIF87a")) return "image/gif";
  if (head.starts_with("BM")) return "image/bmp";
  return std::nullopt;
}

Result<std::string> read_logo_preview(const std::filesystem::path& path) {
  const std::string name = path.string();
  struct stat info {};
  if (name.empty() || name.find('\0') != std::string::npos || ::stat(name.c_str(), &info) != 0)
    return fail(refusal(kMissingText));
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxLogoBytes) return fail(refusal(kTooLargeText));

  // O_NONBLOCK: a named pipe given as the path must not hang the worker; it fails to read instead.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return fail(AppError::other(fmt::format("Could not read that file: {}", errno_text(errno))));
  // The file may have grown since it was looked up: reading stops one byte past the limit, so
  // no more than that is ever held, and such a file gets the size sentence after all.
  std::string bytes;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(AppError::other(fmt::format("Could not read that file: {}", errno_text(err))));
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (bytes.size() > kMaxLogoBytes) {
      ::close(fd);
      return fail(refusal(kTooLargeText));
    }
  }
  ::close(fd);

  const auto media_type = detect_image_media_type(bytes);
  if (!media_type) return fail(refusal(kNotAnImageText));
  return fmt::format("data:{};base64,{}", *media_type, base64::encode(bytes));
}

}  // namespace velquorn::logo_service
