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
  // True: anything but a regular file (a pipe, a device, a socket, a folder) is refused once
  // opened, before a byte is read.
  bool regular_only = false;
};

// How a command reads a path it was given: a regular file only, opened without blocking (so a
// named pipe cannot stop the caller), and no larger than max_bytes.
inline ReadOptions given_path(std::size_t max_bytes) {
  return {.follow_links = true, .non_blocking = true, .max_bytes = max_bytes, .regular_only = true};
}

struct ReadFailure {
  int error_number = 0;      // errno of the open or read that failed; 0 when over_limit or not_regular
  bool over_limit = false;   // the file holds more than ReadOptions::max_bytes
  bool not_regular = false;  // ReadOptions::regular_only, and the path is no regular file
};

// Every byte of the file (a folder of that name fails with EISDIR).
std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                        const ReadOptions& options = {});

// Writes all of `bytes`, going on after short writes and interruptions: 0, or the errno of the
// write that failed.
int write_all(int fd, std::string_view bytes) noexcept;

// An error number as the page shows it, a phrase of the program's own: "The file or folder does
// not exist". The system's own wording ("No such file or directory") is not shown; an unusual
// number is named in the phrase so that it can still be told apart.
std::string os_error_text(int error_number);

}  // namespace velquorn::file_io
