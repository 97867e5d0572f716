#pragma once
// Running an outside program the tests read results with (the poppler tools, qpdf, unzip).
#include <string>
#include <vector>

namespace velquorn::test {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string output;
};

// Runs the program with these arguments (no shell, found on PATH) and collects its standard
// output; a program that cannot be started exits with 127.
ProgramRun run_program(std::vector<std::string> argv);

}  // namespace velquorn::test
