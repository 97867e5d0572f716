#include "support/python_fake.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <thread>

// The interpreter the build found (see CMakeLists.txt); a build that names none runs the first
// python3 on the PATH.
#ifndef VELQUORN_PYTHON
#define VELQUORN_PYTHON "python3"
#endif

namespace velquorn::test {

int port_written(pid_t child, const std::filesystem::path& file) {
  const auto read_port = [&] {
    int port = 0;
    std::ifstream in(file);
    in >> port;
    return port;
  };
  if (child <= 0) return 0;
  for (;;) {
    if (std::filesystem::exists(file)) return read_port();
    // Looked at without reaping it: the owner still waits for it when it stops the child.
    siginfo_t ended{};
    const int rc = ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
    if ((rc == 0 && ended.si_pid == child) || (rc != 0 && errno != EINTR))
      return std::filesystem::exists(file) ? read_port() : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PythonFake::PythonFake(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::size_t lines) {
  std::vector<std::string> words{VELQUORN_PYTHON, program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec, so that fakes started side by side do not hold each other's pipes open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Started by posix_spawn rather than fork, which in a sanitizer build copies the page tables of
  // its whole shadow memory and leaves every page the test writes next to be copied on a fault.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, VELQUORN_PYTHON, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid > 0) {
    pid_ = pid;
    bool more = true;
    for (std::size_t i = 0; i < lines && more; ++i) {
      std::string line;
      char c = 0;
      more = false;
      while (::read(fds[0], &c, 1) == 1) {
        if (c == '\n') {
          more = true;
          break;
        }
        line += c;
      }
      if (more || !line.empty()) lines_.push_back(std::move(line));
    }
  }
  ::close(fds[0]);
}

PythonFake::~PythonFake() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

int PythonFake::port() const {
  if (lines_.empty()) return 0;
  const std::string& first = lines_.front();
  int port = 0;
  const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), port);
  return ec == std::errc() && end == first.data() + first.size() && port > 0 && port < 65536 ? port : 0;
}

}  // namespace velquorn::test
