#pragma once
// Whole-file reads and complete writes on plain descriptors: close-on-exec, going on after
// interruptions, and failing with the system's error number rather than throwing.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::file_io {

struct ReadOptions {
  // False: a symbolic link as the last part of the path is refused (ELOOP), not read through.
  bool follow_links = true;
  // True: opened non-blocking and never as the controlling terminal, so a named pipe or a device
  // with nothing to read fails (EAGAIN) instead of stopping the caller.
  bool non_blocking = false;
  // Reading stops as soon as more than this many bytes have come, holding at most one more.
  std::optional<std::size_t> max_bytes;
};

struct ReadFailure {
  int error_number = 0;     // errno of the open or read that failed; 0 when over_limit
  bool over_limit = false;  // the file holds more than ReadOptions::max_bytes
};

// Every byte of the file (a folder of that name fails with EISDIR).
std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                        const ReadOptions& options = {});

// Writes all of `bytes`, going on after short writes and interruptions: 0, or the errno of the
// write that failed.
int write_all(int fd, std::string_view bytes) noexcept;

}  // namespace velquorn::file_io
