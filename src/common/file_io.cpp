#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace velquorn::file_io {

namespace {

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

}  // namespace

std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                        const ReadOptions& options) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  if (options.non_blocking) flags |= O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(ReadFailure{errno});
  const Closer closer{fd};

  constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
  const std::size_t limit = options.max_bytes.value_or(kUnlimited);
  // One byte past the limit tells a file over it from one that is exactly that long.
  const std::size_t most = limit == kUnlimited ? kUnlimited : limit + 1;

  std::string bytes;
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (options.regular_only) {
    if (!stated) return std::unexpected(ReadFailure{errno});
    if (!S_ISREG(st.st_mode)) return std::unexpected(ReadFailure{0, false, true});
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(ReadFailure{0, true});
  }
  if (stated && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), most)));
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const std::size_t want = std::min(buffer.size(), most - bytes.size());
    const ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{errno});
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (bytes.size() > limit) return std::unexpected(ReadFailure{0, true});
  }
  return bytes;
}

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string os_error_text(int error_number) {
  switch (error_number) {
    case ENOENT: return "The file or folder does not exist";
    case EACCES:
    case EPERM: return "Permission to use the file or folder was denied";
    case EISDIR: return "The path names a folder, not a file";
    case ENOTDIR: return "The path, or a part of it, is not a folder";
    case ENOSPC: return "The disk is full";
    case EDQUOT: return "The disk space allowed to this user is used up";
    case EROFS: return "The disk is read-only";
    // With O_NOFOLLOW this is a link in the last place; otherwise a loop of links.
    case ELOOP: return "The path is a link, which is not followed";
    case ENAMETOOLONG: return "The file name is too long";
    case EEXIST: return "A file of that name already exists";
    case EINVAL: return "The path is not valid";
    case EIO: return "The disk reported a read or write error";
    case EMFILE:
    case ENFILE: return "Too many files are open";
    case EBUSY:
    case ETXTBSY: return "The file is in use";
    case EAGAIN: return "The file is not ready to be read or written";
    case EFBIG: return "The file is too large";
    case ENXIO:
    case ENODEV: return "The path names a device, not a file";
    case EXDEV: return "The file cannot be moved to another disk";
    case ENOTEMPTY: return "The folder is not empty";
    case ENOMEM: return "There is not enough memory";
    case EINTR: return "The action was interrupted";
    default: return fmt::format("The system refused the action (error {})", error_number);
  }
}

}  // namespace velquorn::file_io
