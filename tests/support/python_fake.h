#pragma once
// A fake server written in Python, run on loopback beside a test or a benchmark as a child process:
// the first lines it prints are read at start (the first is the port it listens on), and it is
// stopped, and waited for, when its owner goes. Free of the test framework, so that the benchmarks
// start their fakes with it too.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquorn::test {

// The port a child program writes to `file` once it listens (written aside and renamed into place,
// so it is whole when it appears); 0 once the child has ended without writing it. There is no time
// limit: on a loaded machine an interpreter and its imports can take longer to start than any fixed
// wait, and ctest's own limit ends a child that never comes up.
int port_written(pid_t child, const std::filesystem::path& file);

class PythonFake {
 public:
  // Runs `python3 program args...` (the interpreter the build found) and reads the first `lines` lines of its output.
  PythonFake(const std::filesystem::path& program, const std::vector<std::string>& args, std::size_t lines = 1);
  PythonFake(const PythonFake&) = delete;
  PythonFake& operator=(const PythonFake&) = delete;
  ~PythonFake();

  // What the program printed at start: fewer lines than asked when it ended first.
  const std::vector<std::string>& lines() const { return lines_; }
  // The first line read as a port; 0 when the program did not start.
  int port() const;

 private:
  int pid_ = -1;
  std::vector<std::string> lines_;
};

}  // namespace velquorn::test
