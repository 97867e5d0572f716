#include "fuzz/reader_in_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <poppler/cpp/poppler-document.h>

#include "common/file_io.h"
#include "readers/reader_protocol.h"
#include "readers/reader_work.h"

namespace velquorn::fuzz {

namespace {

namespace rp = reader_protocol;
using reader_process::Ending;
using reader_process::Outcome;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The input as a memory file, so the reader opens it by a path as the program's reader does.
int input_file(std::string_view input) {
  const int fd = ::memfd_create("velquorn-fuzz-input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (file_io::write_all(fd, input) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string path_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Poppler builds its global tables (glyph names, encodings) when its first document opens and
// drops them when the last one closes, which cost each input more than reading it. One small
// document held open for the fuzzer's life keeps them; the reader program builds them once per
// file as before.
void keep_poppler_ready() {
  static constexpr char kSmallest[] =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  static const std::unique_ptr<poppler::document> held(
      poppler::document::load_from_raw_data(kSmallest, sizeof kSmallest - 1));
  if (!held) std::abort();
}

Outcome read_pdf_here(std::uint64_t cap, std::string_view input,
                      const reader_process::Limits& limits) {
  keep_poppler_ready();
  Fd in(input_file(input));
  if (in.get() < 0) return Outcome{Ending::Unstarted, {}, "no memory file"};
  Outcome out;
  bool too_much = false;
  reader_work::read_pdf(path_of(in.get()).c_str(), cap, [&](std::string_view piece, bool) {
    // The program stops a reader whose answer outgrows what it takes.
    if (out.answer.size() + piece.size() > limits.answer_bytes) {
      too_much = true;
      return false;
    }
    out.answer += piece;
    return true;
  });
  if (too_much) return Outcome{Ending::TooMuch, {}, {}};
  out.ending = Ending::Answered;
  return out;
}

// In the child: no handler or sanitizer callback of the fuzzer's, so a crash ends the child the
// way it ends the reader program, and the fuzzer records nothing of it.
[[noreturn]] void be_the_reader(int answer, std::uint64_t cap, std::string_view input,
                                const reader_process::Limits& limits) {
  for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGALRM, SIGINT, SIGTERM,
                        SIGXCPU, SIGUSR1, SIGUSR2, SIGPIPE})
    ::signal(sig, SIG_DFL);
  __sanitizer_set_death_callback(nullptr);
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
  const auto seconds = static_cast<rlim_t>(std::max<long long>(1, limits.time.count()));
  const rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  const int in = input_file(input);
  if (in < 0) ::_exit(1);
  reader_work::read_xls(path_of(in).c_str(), cap, [answer](std::string_view piece, bool last) {
    if (file_io::write_all(answer, piece) != 0) ::_exit(1);
    if (last) ::_exit(0);
    return true;
  });
  ::_exit(0);
}

Outcome read_xls_in_child(std::uint64_t cap, std::string_view input,
                          const reader_process::Limits& limits) {
  // The reader's first look at the workbook is our own code, not FreeXL's, so it runs here where
  // the sanitizers watch it; a workbook it refuses is answered as the reader answers it, unforked.
  if (const auto refusal = reader_work::declared_size_refusal(input, cap))
    return Outcome{Ending::Answered, {static_cast<char>(rp::kRefused), static_cast<char>(*refusal)},
                   {}};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Outcome{Ending::Unstarted, {}, "no pipe"};
  Fd answer_in(ends[0]), answer_out(ends[1]);
  const pid_t child = ::fork();
  if (child < 0) return Outcome{Ending::Unstarted, {}, "no child"};
  if (child == 0) be_the_reader(answer_out.get(), cap, input, limits);
  answer_out.reset();

  Outcome out;
  enum class Got { Whole, TooMuch, Late, Broken } got = Got::Whole;
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  char buffer[64 << 10];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      got = Got::Late;
      break;
    }
    pollfd p{answer_in.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      got = Got::Broken;
      break;
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(answer_in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      got = Got::Broken;
      break;
    }
    if (n == 0) break;
    if (out.answer.size() + static_cast<std::size_t>(n) > limits.answer_bytes) {
      got = Got::TooMuch;
      break;
    }
    out.answer.append(buffer, static_cast<std::size_t>(n));
  }
  answer_in.reset();
  if (got != Got::Whole) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == Got::TooMuch) return Outcome{Ending::TooMuch, {}, {}};
  if (got == Got::Late) return Outcome{Ending::TooLong, {}, {}};
  if (got == Got::Broken) return Outcome{Ending::Crashed, {}, "broken answer"};
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL) return Outcome{Ending::TooLong, {}, {}};
    return Outcome{Ending::Crashed, {}, "signal"};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Outcome{Ending::Crashed, {}, "status"};
  out.ending = Ending::Answered;
  return out;
}

}  // namespace

reader_process::Outcome read_in_process(std::string_view mode, std::uint64_t cap,
                                        std::string_view input,
                                        const reader_process::Limits& limits) {
  if (mode == rp::kPdfMode) return read_pdf_here(cap, input, limits);
  if (mode == rp::kXlsMode) return read_xls_in_child(cap, input, limits);
  return Outcome{Ending::Unstarted, {}, "unknown mode"};
}

}  // namespace velquorn::fuzz
