#include "fuzz/reader_in_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <poppler/cpp/poppler-document.h>

#include "common/file_io.h"
#include "readers/reader_protocol.h"
#include "readers/reader_work.h"
#include "readers/spawn_setup.h"

namespace velquorn::fuzz {

namespace {

namespace rp = reader_protocol;
using reader_process::Ending;
using reader_process::Outcome;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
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

// --- XLS workbooks, each read in a child of a small server -------------------------------------
//
// Forking the fuzzing process for every workbook cost far more than reading it: the fuzzer is
// large (the sanitizer's shadow, the corpus), so each fork copied its page tables and both sides
// then paid copy-on-write faults. The children come instead from a server started once from this
// program's own file, which runs nothing of the fuzzer's (it never reaches libFuzzer's main) and
// stays small. Each request hands the server the input's memory file and the write end of the
// answer's pipe; the server passes them on to a fresh child, forked ahead and used for this one
// workbook only, that reads the workbook and streams its answer to the fuzzer itself; it hands
// back a pidfd by which the fuzzer stops a child past its deadline, and then the child's wait
// status. Nothing FreeXL does can reach the fuzzer's memory, nor another workbook's child.
//
// A killed child is not waited for. Its end (the kernel freeing its memory, done at the fuzzer's
// low priority) took 3 to 16 seconds on a busy machine, which is what pushed inputs past
// libFuzzer's own timeout; its answer is known the moment the kill is sent. So the server waits
// for its children together and reports each one's end as it comes, naming the request, and the
// fuzzer drops the reports of requests it has stopped waiting for. The deadline runs from the
// request, as the program's runs from the reader's start, so a server slow to start or to hand
// the workbook over is counted too.

// Set, to the fuzzer's pid, only in the server's environment.
constexpr const char* kServerVariable = "VELQUORN_FUZZ_XLS_SERVER";
// The server's end of its socket.
constexpr int kServerSocket = STDIN_FILENO;

struct Request {
  std::uint64_t number = 0;
  std::uint64_t cap = 0;
  std::int64_t seconds = 0;
  std::uint64_t memory_bytes = 0;
};
// The server's replies to a request: whether the child was made (its pidfd rides with it), then,
// once it has ended, its wait status.
struct Reply {
  enum Kind : std::int32_t { kForked = 1, kEnded = 2 };
  std::uint64_t number = 0;
  std::int32_t kind = 0;
  std::int32_t value = 0;  // made (0 or 1), or the wait status
};

// One message and up to two descriptors, sent whole or not at all.
template <class T>
bool send_message(int socket, const T& message, std::initializer_list<int> fds = {}) {
  iovec part{const_cast<T*>(&message), sizeof message};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &part;
  m.msg_iovlen = 1;
  if (fds.size() > 0) {
    m.msg_control = control;
    m.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), std::data(fds), fds.size() * sizeof(int));
  }
  for (;;) {
    const ssize_t n = ::sendmsg(socket, &m, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(sizeof message);
  }
}

// One message, whole, and the descriptors that came with it (close-on-exec; -1 for each that did
// not), or false when the other side has gone or sent something else.
template <class T>
bool receive_message(int socket, T& message, std::span<int> fds = {}) {
  std::ranges::fill(fds, -1);
  iovec part{&message, sizeof message};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &part;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t n = 0;
  do n = ::recvmsg(socket, &m, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  std::size_t got = 0;
  for (cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&m) : nullptr; c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (got < fds.size()) fds[got++] = fd;
      else ::close(fd);
    }
  }
  return n == static_cast<ssize_t>(sizeof message) && !(m.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
}

// The child's standard error, kept so that an ending for want of memory can be told from a crash.
int g_child_errors = -1;

// As the reader program tells it: C++ allocations throwing std::bad_alloc, or the sanitizer's
// allocator giving up ("out of memory"; "Failed to mmap" when its report itself found no room),
// mean the memory limit was met. Past the limit FreeXL's allocations fail and it gives up as it
// does in the program, but our own code's next allocation may fail too, which in the program's
// reader is rare (FreeXL has freed its memory by then), so the child can answer "out of memory"
// where the program answers "unreadable": the same one refusal either way.
bool child_ran_out_of_memory() {
  char text[8192];
  const ssize_t n = ::pread(g_child_errors, text, sizeof text, 0);
  if (n <= 0) return false;
  for (const std::string_view word :
       {"bad_alloc", "out of memory", "Out of memory", "Failed to mmap"})
    if (::memmem(text, static_cast<std::size_t>(n), word.data(), word.size())) return true;
  return false;
}

// Called on an abort and on the sanitizer's death; nothing here may allocate.
void end_child_out_of_memory() {
  if (!child_ran_out_of_memory()) return;
  const char refusal[] = {rp::kRefused, static_cast<char>(rp::kOutOfMemory)};
  (void)!::write(STDOUT_FILENO, refusal, sizeof refusal);
  ::_exit(0);
}

void on_child_abort(int) {
  end_child_out_of_memory();
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

// The size of this process's private writable mappings, which RLIMIT_DATA bounds. The sanitizer's
// shadow is one of them, so the limit is set this far above it.
std::optional<std::uint64_t> data_bytes() {
  const auto status = file_io::read_whole_file("/proc/self/status");
  if (!status) return std::nullopt;
  const auto at = status->find("\nVmData:");
  if (at == std::string::npos) return std::nullopt;
  const char* p = status->c_str() + at + 8;
  while (*p == ' ' || *p == '\t') ++p;
  std::uint64_t kib = 0;
  const auto [end, ec] = std::from_chars(p, status->c_str() + status->size(), kib);
  if (ec != std::errc{}) return std::nullopt;
  return kib << 10;
}

// The child reads the workbook as the reader program does, within its processor time and about
// its memory: an address-space limit cannot hold the sanitizer's shadow, but the data limit, set
// that far above what the child holds at its start, bounds every allocation it makes, and
// allocations past it fail (the server runs with allocator_may_return_null) as they fail in the
// program. Its answer goes straight to the fuzzer.
[[noreturn]] void be_the_reader(int input, int answer, const Request& request) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::dup2(answer, STDOUT_FILENO) < 0) ::_exit(1);
  g_child_errors = ::memfd_create("velquorn-fuzz-xls-errors", MFD_CLOEXEC);
  if (g_child_errors < 0 || ::dup2(g_child_errors, STDERR_FILENO) < 0) ::_exit(1);
  ::signal(SIGABRT, &on_child_abort);
  __sanitizer_set_death_callback(&end_child_out_of_memory);
  const auto seconds = static_cast<rlim_t>(std::max<std::int64_t>(1, request.seconds));
  const rlimit cpu{seconds, seconds + 1};
  const auto held = data_bytes();
  if (!held || ::setrlimit(RLIMIT_CPU, &cpu) != 0) ::_exit(1);
  const rlimit data{*held + request.memory_bytes, *held + request.memory_bytes};
  if (::setrlimit(RLIMIT_DATA, &data) != 0) ::_exit(1);
  reader_work::read_xls(path_of(input).c_str(), request.cap, [](std::string_view piece, bool last) {
    if (file_io::write_all(STDOUT_FILENO, piece) != 0) ::_exit(1);
    if (last) ::_exit(0);
    return true;
  });
  ::_exit(0);
}

void reap(pid_t child, int* status = nullptr) {
  while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
}

// A child forked ahead of its request, waiting for it on a socket of its own, so that the fork
// (most of what a child costs) is made while the child before it reads its workbook.
struct Spare {
  pid_t pid = -1;
  Fd socket;
};

Spare make_spare() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return {};
  Fd ours(ends[0]), theirs(ends[1]);
  const pid_t server = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A server stopped before the line above would leave this child to no one.
    if (::getppid() != server) ::_exit(0);
    // Its own socket in place of the server's, and nothing else of the server's: not the
    // fuzzer's socket, nor the pipes and sockets of the children before it.
    if (::dup2(theirs.get(), kServerSocket) < 0) ::_exit(1);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    Request request;
    std::array<int, 2> fds{};
    if (!receive_message(kServerSocket, request, fds) || fds[0] < 0 || fds[1] < 0) ::_exit(0);
    ::close(kServerSocket);
    be_the_reader(fds[0], fds[1], request);
  }
  if (child < 0) return {};
  return Spare{child, std::move(ours)};
}

// The server: one child per request, each reported as it ends while the next ones run. It ends
// when the fuzzer does.
[[noreturn]] void serve(pid_t fuzzer) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != fuzzer) ::_exit(0);
  struct Running {
    pid_t pid = -1;
    Fd pidfd;
    std::uint64_t number = 0;
  };
  std::vector<Running> running;
  Spare spare = make_spare();
  std::vector<pollfd> watched;
  for (;;) {
    watched.assign(1, pollfd{kServerSocket, POLLIN, 0});
    for (const Running& r : running) watched.push_back(pollfd{r.pidfd.get(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(0);
    }
    // Ends first: a pidfd is readable once its child has exited, so the wait does not block.
    for (std::size_t i = running.size(); i-- > 0;) {
      if (!watched[i + 1].revents) continue;
      int status = 0;
      reap(running[i].pid, &status);
      if (!send_message(kServerSocket, Reply{running[i].number, Reply::kEnded, status}))
        ::_exit(0);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!watched[0].revents) continue;
    Request request;
    std::array<int, 2> fds{};
    const bool whole = receive_message(kServerSocket, request, fds);
    Fd input(fds[0]), answer(fds[1]);
    if (!whole || input.get() < 0 || answer.get() < 0) ::_exit(0);
    // A spare that has gone (or was never made) is replaced once.
    pid_t child = -1;
    for (int attempt = 0; attempt < 2 && child < 0; ++attempt) {
      if (spare.pid < 0) spare = make_spare();
      if (spare.pid < 0) break;
      if (send_message(spare.socket.get(), request, {input.get(), answer.get()})) {
        child = spare.pid;
      } else {
        ::kill(spare.pid, SIGKILL);
        reap(spare.pid);
      }
      spare = Spare{};
    }
    input.reset();
    answer.reset();
    Fd pidfd(child > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1);
    if (child > 0 && pidfd.get() < 0) {
      ::kill(child, SIGKILL);
      reap(child);
    }
    const bool made = pidfd.get() >= 0;
    const bool told =
        made ? send_message(kServerSocket, Reply{request.number, Reply::kForked, 1}, {pidfd.get()})
             : send_message(kServerSocket, Reply{request.number, Reply::kForked, 0});
    if (!told) ::_exit(0);
    if (made) running.push_back(Running{child, std::move(pidfd), request.number});
    spare = make_spare();
  }
}

// The server takes over the process its variable is set in, before libFuzzer's main is reached.
// What it runs uses nothing that another file's static set-up makes.
__attribute__((constructor)) void serve_when_asked() {
  const char* fuzzer = std::getenv(kServerVariable);
  if (!fuzzer) return;
  pid_t pid = 0;
  const std::string_view text(fuzzer);
  if (std::from_chars(text.data(), text.data() + text.size(), pid).ec != std::errc{}) ::_exit(1);
  serve(pid);
}

// The fuzzer's side: the server, started at the first workbook and again whenever it has gone.
class Server {
 public:
  using Clock = std::chrono::steady_clock;
  ~Server() { stop(); }

  struct Forked {
    int pidfd = -1;     // the child made for the request
    bool late = false;  // the server did not say by the deadline
  };

  // The child made for the request. A server that has gone takes no request, and another is
  // started for it; one that took the request and went before answering may have made a child
  // writing to `answer`, so the request is not sent again.
  Forked fork_reader(Request request, int input, int answer, Clock::time_point deadline) {
    request.number = ++last_number_;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (socket_.get() < 0 && !start()) return {};
      if (!send_message(socket_.get(), request, {input, answer})) {
        stop();
        continue;
      }
      int pidfd = -1;
      const Said said = reply(request.number, Reply::kForked, deadline, &pidfd);
      if (said.reply && said.reply->value == 1 && pidfd >= 0) return Forked{pidfd, false};
      if (pidfd >= 0) ::close(pidfd);
      return Forked{-1, said.late};
    }
    return {};
  }

  struct Status {
    std::optional<int> status;  // the ended child's wait status
    bool late = false;          // the server did not say by `until`
  };

  // The wait status of the last request's child.
  Status wait_status(Clock::time_point until) {
    const Said said = reply(last_number_, Reply::kEnded, until, nullptr);
    if (said.reply) return Status{said.reply->value, false};
    return Status{std::nullopt, said.late};
  }

 private:
  struct Said {
    std::optional<Reply> reply;
    bool late = false;
  };

  // The reply of `kind` to request `number`, by `until`. Replies to earlier requests, whose
  // children were killed or not waited for, are dropped; a child reported made after its request
  // was given up on is killed by the pidfd that came with it, since no one reads its answer.
  Said reply(std::uint64_t number, Reply::Kind kind, Clock::time_point until, int* pidfd) {
    if (socket_.get() < 0) return {};
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{socket_.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Said{std::nullopt, true};
      std::array<int, 1> fds{};
      Reply got;
      if (ready < 0 || !receive_message(socket_.get(), got, fds)) {
        if (fds[0] >= 0) ::close(fds[0]);
        stop();
        return {};
      }
      if (got.number == number && got.kind == kind) {
        if (pidfd) *pidfd = fds[0];
        else if (fds[0] >= 0) ::close(fds[0]);
        return Said{got, false};
      }
      if (fds[0] >= 0) {
        ::syscall(SYS_pidfd_send_signal, fds[0], SIGKILL, nullptr, 0);
        ::close(fds[0]);
      }
    }
  }

  bool start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    Fd ours(ends[0]), theirs(ends[1]);
    // The sanitizers' options as the fuzzer has them, and: allocations past the child's memory
    // limit fail as they do in the reader program, rather than ending it with a report; and
    // crashes in FreeXL, which the child answers as crashes whose report nobody reads, are
    // neither symbolized nor given allocation stacks, which every allocation paid for.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options =
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
        "allocator_may_return_null=1:symbolize=0:detect_leaks=0:malloc_context_size=0";
    std::string variable = std::string(kServerVariable) + "=" + std::to_string(::getpid());
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("ASAN_OPTIONS=")) environment.push_back(*e);
    environment.push_back(asan_options.data());
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    char name[] = "velquorn-fuzz-xls-server";
    char* argv[] = {name, nullptr};
    spawn_setup::SpawnSetup setup;
    setup.give(theirs.get(), kServerSocket).close_the_rest();
    if (!setup.ok() || ::posix_spawn(&pid_, "/proc/self/exe", setup.actions(), setup.attributes(),
                                     argv, environment.data()) != 0) {
      pid_ = -1;
      return false;
    }
    socket_ = std::move(ours);
    return true;
  }

  void stop() {
    socket_.reset();
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  Fd socket_;
  pid_t pid_ = -1;
  std::uint64_t last_number_ = 0;
};

Outcome read_xls_in_child(std::uint64_t cap, std::string_view input,
                          const reader_process::Limits& limits) {
  // The reader's first look at the workbook is our own code, not FreeXL's, so it runs here where
  // the sanitizers watch it; a workbook it refuses is answered as the reader answers it, unforked.
  if (const auto refusal = reader_work::declared_size_refusal(input, cap))
    return Outcome{Ending::Answered, {static_cast<char>(rp::kRefused), static_cast<char>(*refusal)},
                   {}};
  // How long the server has, past the deadline of a child that has closed its answer, to report
  // how it ended: its exit is done by then, and the report is one wake-up of the server.
  constexpr auto kReportGrace = std::chrono::seconds(2);
  const auto deadline = Server::Clock::now() + limits.time;
  static Server server;
  Fd in(input_file(input));
  if (in.get() < 0) return Outcome{Ending::Unstarted, {}, "no memory file"};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Outcome{Ending::Unstarted, {}, "no pipe"};
  Fd answer_in(ends[0]), answer_out(ends[1]);
  const Request request{0, cap, limits.time.count(), limits.memory_bytes};
  const auto forked = server.fork_reader(request, in.get(), answer_out.get(), deadline);
  if (forked.late) return Outcome{Ending::TooLong, {}, {}};
  Fd child(forked.pidfd);
  if (child.get() < 0) return Outcome{Ending::Unstarted, {}, "no child"};
  answer_out.reset();
  in.reset();

  Outcome out;
  enum class Got { Whole, TooMuch, Late, Broken } got = Got::Whole;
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
  // A child stopped here is answered by how it was stopped; its end is not waited for.
  if (got != Got::Whole) {
    ::syscall(SYS_pidfd_send_signal, child.get(), SIGKILL, nullptr, 0);
    if (got == Got::TooMuch) return Outcome{Ending::TooMuch, {}, {}};
    if (got == Got::Late) return Outcome{Ending::TooLong, {}, {}};
    return Outcome{Ending::Crashed, {}, "broken answer"};
  }
  const auto ended = server.wait_status(std::max(deadline, Server::Clock::now()) + kReportGrace);
  if (ended.late) {
    ::syscall(SYS_pidfd_send_signal, child.get(), SIGKILL, nullptr, 0);
    return Outcome{Ending::TooLong, {}, {}};
  }
  const auto& status = ended.status;
  if (!status) return Outcome{Ending::Unstarted, {}, "the server went"};
  if (WIFSIGNALED(*status)) {
    const int sig = WTERMSIG(*status);
    if (sig == SIGXCPU || sig == SIGKILL) return Outcome{Ending::TooLong, {}, {}};
    return Outcome{Ending::Crashed, {}, "signal"};
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return Outcome{Ending::Crashed, {}, "status"};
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
