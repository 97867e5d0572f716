// velquorn-reader: reads one outside file with a library that may fail badly on it (FreeXL for
// XLS workbooks, poppler for PDF text) and sends what it found to the program that started it
// (reader_protocol.h). It holds nothing of the program's: no database, no files of its own, no
// settings. It puts its own limits on itself before it reads a byte, so whatever the file makes
// the library do, the reader ends within the memory and processor time it was given; the caller
// keeps a deadline of its own as well.
//
// Built without the sanitizers even in the sanitizer build: their shadow memory cannot live under
// an address-space limit, and the code that matters here is the libraries', not ours.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "readers/reader_protocol.h"
#include "readers/reader_work.h"

namespace rp = velquorn::reader_protocol;

namespace {

// Where the file is: standard input is a memory file, which FreeXL can open by name.
constexpr const char* kInputPath = "/proc/self/fd/0";

// Each piece of the answer goes out as it is made, and the reader ends with the last one. A
// caller that stopped listening has given up on the answer.
bool send(std::string_view piece, bool last) {
  if (velquorn::file_io::write_all(STDOUT_FILENO, piece) != 0) ::_exit(1);
  if (last) ::_exit(0);
  return true;
}

// Running out of memory under the limit ends the libraries by abort(), as a damaged file can
// too: poppler's allocator says "Out of memory" on the standard error stream first, and C++
// allocations throw std::bad_alloc, which ends the reader through std::terminate saying so. The
// reader keeps its standard error stream in a memory file and, on an abort, tells the caller
// which of the two it was: a refusal for memory, or a crash like any other.
int g_errors = -1;

bool said(std::string_view word) {
  char text[4096];
  const ssize_t n = ::pread(g_errors, text, sizeof text, 0);
  return n > 0 && ::memmem(text, static_cast<std::size_t>(n), word.data(), word.size()) != nullptr;
}

void on_abort(int) {
  if (g_errors >= 0 && (said("Out of memory") || said("bad_alloc"))) {
    const char refusal[] = {rp::kRefused, static_cast<char>(rp::kOutOfMemory)};
    (void)!::write(STDOUT_FILENO, refusal, sizeof refusal);
    ::_exit(0);
  }
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

bool keep_errors() {
  g_errors = ::memfd_create("velquorn-reader-errors", MFD_CLOEXEC);
  if (g_errors < 0 || ::dup2(g_errors, STDERR_FILENO) < 0) return false;
  return ::signal(SIGABRT, &on_abort) != SIG_ERR;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

// The memory and processor time the reader may use, no core file (a crash on a hostile file is
// expected, and its memory may hold the file), and no file written beyond its own error text.
bool limit_self(std::uint64_t memory_bytes, std::uint64_t cpu_seconds) {
  constexpr rlim_t kErrorTextBytes = 64 << 10;
  // Past the limit a write fails rather than ending the reader.
  return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && limit(RLIMIT_AS, memory_bytes, memory_bytes) &&
         limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 1) && limit(RLIMIT_CORE, 0, 0) &&
         limit(RLIMIT_FSIZE, kErrorTextBytes, kErrorTextBytes);
}

bool read_number(const char* text, std::uint64_t& out) {
  const std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory = 0, cpu = 0, cap = 0;
  if (argc != 5 || !read_number(argv[2], memory) || !read_number(argv[3], cpu) ||
      !read_number(argv[4], cap) || !keep_errors() || !limit_self(memory, cpu))
    return rp::kBadCall;
  const std::string_view mode = argv[1];
  if (mode == rp::kXlsMode) velquorn::reader_work::read_xls(kInputPath, cap, &send);
  if (mode == rp::kPdfMode) velquorn::reader_work::read_pdf(kInputPath, cap, &send);
  return rp::kBadCall;
}
