#pragma once
// Runs an outside program found by its bare name on the PATH (posix_spawnp, no shell), with an
// empty standard input, its standard output and error collected up to a bound, and a time limit
// after which it is killed. The program inherits the working folder and the environment; none of
// this program's descriptors reach it.
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquorn::outside_program {

struct Limits {
  std::chrono::milliseconds time{std::chrono::seconds(60)};
  // Bytes kept of each of standard output and standard error; the rest is read and dropped, so
  // the program is never stopped on a full pipe.
  std::size_t output_bytes = std::size_t{4} << 20;
  // Settings added to the inherited environment ("NAME=value"); one the environment already has
  // is left as it is.
  std::vector<std::string> environment_defaults;
};

enum class Ending {
  Exited,     // it ended by itself: `exit_status` (a signal counts as status 128 + its number)
  TimedOut,   // it ran past the time limit and was killed
  Unstarted,  // it could not be started: `start_failure` says why
};

struct Run {
  Ending ending = Ending::Unstarted;
  int exit_status = -1;
  std::string out;
  std::string err;
  std::string start_failure;
};

Run run(std::string_view program, std::span<const std::string> args, const Limits& limits = {});

}  // namespace velquorn::outside_program
