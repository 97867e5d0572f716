#include "readers/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <semaphore>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"
#include "readers/reader_protocol.h"
#include "readers/reader_stand_in.h"
#include "readers/spawn_setup.h"

namespace velquorn::reader_process {

namespace {

// Sole owner of a descriptor, with -1 for none. The move constructor empties its source, so a
// descriptor is closed once, and reset() may be repeated.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Two readers at once: each may use its memory limit, and a third waits for a turn.
std::counting_semaphore<> g_turns(2);

struct Turn {
  Turn() { g_turns.acquire(); }
  ~Turn() { g_turns.release(); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
};

// A reader that cannot start is the installation's fault, not the file's: said once on the log
// for whoever looks after it, while the caller answers its own sentence.
Outcome unstarted(std::string detail) {
  fmt::print(stderr, "velquorn: the reader of outside files could not be started: {}\n", detail);
  return Outcome{Ending::Unstarted, {}, std::move(detail)};
}
Outcome crashed(std::string detail) { return Outcome{Ending::Crashed, {}, std::move(detail)}; }

std::atomic<Runner> g_runner{nullptr};

// The input as a memory file, read from its start.
Fd input_file(std::string_view input) {
  Fd fd(::memfd_create("velquorn-reader-input", MFD_CLOEXEC));
  if (fd.get() < 0) return fd;
  // Writing leaves the offset at the end, and the child's duplicate shares that offset, so without
  // the seek its first read would meet end of file.
  if (file_io::write_all(fd.get(), input) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) fd.reset();
  return fd;
}

// Whole means only that end of file was reached; how the reader itself ended is judged later from
// its exit status.
enum class Received { Whole, TooMuch, Late, Broken };

// Everything the reader writes, up to `cap` bytes and the deadline.
Received receive(int fd, std::size_t cap, std::chrono::steady_clock::time_point deadline,
                 std::string& into) {
  char chunk[64 << 10];
  for (;;) {
    // Worked out anew each round, so a reader trickling bytes cannot stretch the deadline. Less
    // than a millisecond left rounds to 0 and counts as Late, which also keeps a negative timeout,
    // meaning no limit, from poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Received::Late;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Received::Broken;
    if (ready == 0) return Received::Late;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Received::Broken;
    if (n == 0) return Received::Whole;
    // Tested before appending, so `into` never exceeds the cap: with a cap of 100 and 90 held, 10
    // more bytes fit and 11 give TooMuch.
    if (into.size() + static_cast<std::size_t>(n) > cap) return Received::TooMuch;
    into.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::filesystem::path reader_path() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !program.has_parent_path()) return {};
  return program.parent_path() / reader_protocol::kProgram;
}

// A null runner brings the real reader process back.
void answer_with(Runner runner) { g_runner.store(runner); }

Outcome run(std::string_view mode, std::uint64_t cap, std::string_view input,
            const Limits& limits) {
  if (const Runner runner = g_runner.load()) return runner(mode, cap, input, limits);
  const auto path = reader_path();
  if (path.empty()) return unstarted("the program's own folder is not known");
  // Taken before the input is copied, so a waiting caller holds no memory file, and before the
  // deadline is set, so the wait does not use up the reader's time.
  const Turn turn;
  Fd in = input_file(input);
  if (in.get() < 0) return unstarted("the file could not be handed to the reader");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return unstarted("no pipe for the reader's answer");
  Fd answer_in(ends[0]), answer_out(ends[1]);

  const std::string mode_arg(mode);
  const std::string memory = std::to_string(limits.memory_bytes);
  const std::string seconds = std::to_string(std::max<long long>(1, limits.time.count()));
  const std::string cap_arg = std::to_string(cap);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(mode_arg.c_str()),
                  const_cast<char*>(memory.c_str()), const_cast<char*>(seconds.c_str()),
                  const_cast<char*>(cap_arg.c_str()), nullptr};
  char* no_environment[] = {nullptr};
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  pid_t child = 0;
  {
    // The program's sockets, database and other files are none of the reader's business.
    spawn_setup::SpawnSetup setup;
    // The actions run in the child in this order: both descriptors must be duplicated before the
    // originals are closed with the rest.
    setup.give(in.get(), STDIN_FILENO)
        .give(answer_out.get(), STDOUT_FILENO)
        .open(STDERR_FILENO, "/dev/null", O_WRONLY)
        .close_the_rest();
    if (!setup.ok()) return unstarted("the reader could not be prepared");
    const int err = ::posix_spawn(&child, path.c_str(), setup.actions(), setup.attributes(), argv,
                                  no_environment);
    if (err != 0)
      return unstarted(fmt::format("{} could not be started: {}", path.string(),
                                std::generic_category().message(err)));
  }
  // While this process holds the write end, the pipe never reports end of file, and even a
  // finished reader would end as Late.
  answer_out.reset();
  in.reset();

  Outcome out;
  const Received got = receive(answer_in.get(), limits.answer_bytes, deadline, out.answer);
  answer_in.reset();
  if (got != Received::Whole) ::kill(child, SIGKILL);
  int status = 0;
  // Also needed after a kill, or the child would stay a zombie.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Checked before the status, since the SIGKILL sent above would make an oversized answer look
  // like TooLong.
  if (got == Received::TooMuch) return Outcome{Ending::TooMuch, {}, {}};
  if (got == Received::Late) return Outcome{Ending::TooLong, {}, {}};
  if (got == Received::Broken) return crashed("the reader's answer could not be read");
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // The processor limit sends SIGXCPU, and SIGKILL at its hard limit.
    if (sig == SIGXCPU || sig == SIGKILL) return Outcome{Ending::TooLong, {}, {}};
    return crashed(fmt::format("the reader ended on signal {}", sig));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return crashed(fmt::format("the reader ended with status {}", WEXITSTATUS(status)));
  out.ending = Ending::Answered;
  return out;
}

// `text` points into the answer, which must outlive it. On a short answer the length is already
// consumed: a length of 5 with 3 bytes left fails with the cursor at those 3.
bool AnswerCursor::take_text(std::string_view& text) {
  std::uint32_t size = 0;
  if (!take(size) || in_.size() < size) return false;
  text = in_.substr(0, size);
  in_.remove_prefix(size);
  return true;
}

}  // namespace velquorn::reader_process
