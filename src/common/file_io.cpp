#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

int replace_private_file(const std::filesystem::path& target, std::string_view bytes) {
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return errno;
  int err = write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

}  // namespace velquorn::file_io
