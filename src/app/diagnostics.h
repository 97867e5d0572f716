#pragma once
// Start-up and set-up report to standard error only, one line per report. The sink is a
// parameter so the same code can be watched by tests.
#include <cstdio>
#include <functional>
#include <string_view>

namespace velquorn::app {

using Diagnostics = std::function<void(std::string_view line)>;

// Writes the line and a line end to standard error.
inline void write_stderr_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace velquorn::app
