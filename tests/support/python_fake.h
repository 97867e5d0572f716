#pragma once
// A fake server written in Python, run on loopback beside a test or a benchmark as a child process:
// the first lines it prints are read at start (the first is the port it listens on), and it is
// stopped, and waited for, when its owner goes. Free of the test framework, so that the benchmarks
// start their fakes with it too.
#include <filesystem>
#include <string>
#include <vector>

namespace velquorn::test {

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
