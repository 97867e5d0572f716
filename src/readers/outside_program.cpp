/*
 * Starts a child process, gathers its two output streams through pipes and reports how it ended.
 * After the start, run() gives up its own write ends, polls both read ends until they close or the
 * time is spent, and then reaps the child. A return before that point leaves the ending at
 * Unstarted with a reason, and the pipes close themselves.
 */
#include "readers/outside_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "readers/spawn_setup.h"

extern char** environ;

namespace velquorn::outside_program {

namespace {

// Owns both descriptors, with -1 for one not open. It must not be copied, as both copies would
// close the same numbers.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  bool open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read_end = ends[0];
    write_end = ends[1];
    return true;
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    // Forgetting the number keeps the destructor from closing it again after it may have been
    // reused.
    write_end = -1;
  }
};

}  // namespace

Run run(std::string_view program, std::span<const std::string> args, const Limits& limits) {
  Run run;
  Pipe out, err;
  if (!out.open() || !err.open()) {
    run.start_failure = std::generic_category().message(errno);
    return run;
  }
  const std::string name(program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  // The pointers lead into `name` and the caller's strings, which outlive the spawn call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  {
    spawn_setup::SpawnSetup setup;
    setup.open(STDIN_FILENO, "/dev/null", O_RDONLY)
        .give(out.write_end, STDOUT_FILENO)
        .give(err.write_end, STDERR_FILENO)
        .close_the_rest();
    if (!setup.ok()) {
      run.start_failure = "the program could not be prepared";
      return run;
    }
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& setting : limits.environment_defaults) {
      // A setting without '=' is skipped, as is one whose name is already set.
      const auto eq = setting.find('=');
      if (eq == std::string::npos || std::getenv(setting.substr(0, eq).c_str())) continue;
      envp.push_back(const_cast<char*>(setting.c_str()));
    }
    envp.push_back(nullptr);
    const int e = ::posix_spawnp(&child, name.c_str(), setup.actions(), setup.attributes(),
                                 argv.data(), envp.data());
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (e != 0) {
      run.start_failure = std::generic_category().message(e);
      return run;
    }
  }
  // A read end reports end of file only when no write end is left open. With these copies kept,
  // the loop would run to the deadline even after the child had exited.
  out.close_write();
  err.close_write();

  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open_ends = 2;
  bool late = false;
  char chunk[64 << 10];
  while (open_ends > 0) {
    // Worked out anew each round, so the limit covers the whole run and not each wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      late = true;  // nothing more can be read: end the program rather than wait on it blind
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also sets revents; the read then returns 0 and closes that stream's
      // turn.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // poll() skips negative descriptors. The Pipe still holds the real number and closes it.
        fds[i].fd = -1;
        --open_ends;
        continue;
      }
      // With a bound of 100 bytes and 90 kept, a read of 30 adds 10; later reads add nothing.
      const std::size_t room = limits.output_bytes - std::min(limits.output_bytes, into[i]->size());
      into[i]->append(chunk, std::min(room, static_cast<std::size_t>(n)));
    }
  }
  // The kill must come before the wait, which has no time limit.
  if (late) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) {
    run.ending = Ending::TimedOut;
    return run;
  }
  run.ending = Ending::Exited;
  // A child ended by signal 11 yields 139.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace velquorn::outside_program
