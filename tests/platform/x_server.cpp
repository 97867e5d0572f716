/*
 * Starts and stops a private Xvfb, with helpers to find a program and to wait for a child. The
 * constructor forks, the child becomes Xvfb holding the write end of a pipe, and the parent reads
 * the display number from the other end. The destructor asks the server to stop and reaps it
 * through wait_for_child.
 */
#include "platform/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace velquorn::test {

namespace fs = std::filesystem;

std::optional<fs::path> find_program(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With <= an empty entry at the end of the list is still tried; an empty entry gives a path
  // relative to the current folder.
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    const fs::path candidate =
        fs::path(dirs.substr(start, end == std::string::npos ? std::string::npos : end - start)) /
        name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

int wait_for_child(pid_t pid, std::chrono::seconds limit) {
  // A pidfd turns readable when the process ends, which gives poll a time limit that waitpid
  // lacks.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
    ::close(fd);
    if (ready <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
  }
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

XServer::XServer(const fs::path& xvfb) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server goes with the test program, even when that is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      ::dup2(devnull, STDOUT_FILENO);
      ::dup2(devnull, STDERR_FILENO);
    }
    const std::string fd = std::to_string(fds[1]);
    ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes the display number once it accepts connections.
  std::string text;
  pollfd p{fds[0], POLLIN, 0};
  while (text.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // Zero is end of file: the server exited or exec failed. It arrives because the parent closed
    // its own write end.
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // "99\n" becomes ":99"; without the newline the number may be cut short, so display_ stays
  // empty.
  if (text.find('\n') != std::string::npos) display_ = ":" + text.substr(0, text.find('\n'));
}

XServer::~XServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait_for_child(pid_, std::chrono::seconds(10));
  }
}

}  // namespace velquorn::test
