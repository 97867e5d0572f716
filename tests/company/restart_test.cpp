// Restarting the program: the command line and the token the restarted program gets, and a real
// re-execution of this test program in a child process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "company_test_support.h"

namespace velquorn::test {
namespace {

constexpr const char* kProbeVariable = "VELQUORN_RESTART_PROBE_OUT";

// When this program was re-executed by the test below, it only reports what it received and
// ends, before any test runs.
const bool probe_done = [] {
  const char* out = std::getenv(kProbeVariable);
  if (!out) return false;
  std::ofstream file(out);
  std::ifstream cmdline("/proc/self/cmdline");
  std::string arg;
  while (std::getline(cmdline, arg, '\0')) file << arg << '\n';
  const auto token = platform::take_inherited_serve_token();
  file << "token=" << token.value_or("none") << '\n';
  file << "still-in-environment=" << (std::getenv(platform::kServeTokenVariable) ? "yes" : "no")
       << '\n';
  file.close();
  std::_Exit(0);
}();

TEST(Restart, TheRestartedCommandLineNamesTheSamePortOnce) {
  using V = std::vector<std::string>;
  struct Case {
    V original;
    std::optional<int> port;
    V expected;
  };
  const std::vector<Case> cases = {
      {{"velquorn"}, std::nullopt, {"velquorn"}},
      {{"velquorn", "--serve", "--port", "0"}, std::nullopt, {"velquorn", "--serve", "--port", "0"}},
      {{"velquorn", "--serve", "--port", "0"}, 41234, {"velquorn", "--serve", "--port", "41234"}},
      {{"velquorn", "--port=0", "--serve"}, 5000, {"velquorn", "--serve", "--port", "5000"}},
      {{"velquorn", "--serve"}, 5000, {"velquorn", "--serve", "--port", "5000"}},
      {{"velquorn", "--port", "1", "--port=2", "--serve"}, 3,
       {"velquorn", "--serve", "--port", "3"}},
      {{"--port"}, 3, {"--port", "--port", "3"}},  // the program's own name is never dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.original));
    EXPECT_EQ(platform::restart_arguments(c.original, c.port), c.expected);
  }
}

TEST(Restart, OnlyAWellFormedInheritedTokenIsTakenAndItLeavesTheEnvironment) {
  const std::string good(64, 'a');
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {good, good},
      {std::string(63, 'a'), std::nullopt},
      {std::string(64, 'A'), std::nullopt},
      {std::string(63, 'a') + "g", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    ::setenv(platform::kServeTokenVariable, value.c_str(), 1);
    EXPECT_EQ(platform::take_inherited_serve_token(), expected);
    EXPECT_EQ(std::getenv(platform::kServeTokenVariable), nullptr);
  }
  EXPECT_EQ(platform::take_inherited_serve_token(), std::nullopt);
}

TEST(Restart, TheProgramStartsAgainWithItsArgumentsThePortAndTheToken) {
  ASSERT_FALSE(probe_done);
  TempDir dir;
  const std::string out = (dir / "probe.txt").string();
  const std::string token =
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::setenv(kProbeVariable, out.c_str(), 1);
    platform::remember_serving_endpoint(43210, token);
    (void)platform::exec_restart();
    std::_Exit(99);  // only reached when the re-execution failed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::vector<std::string> lines;
  std::ifstream file(out);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 5u);
  // This program's own arguments come first, then the port; the token is not among them.
  std::ifstream own("/proc/self/cmdline");
  std::vector<std::string> mine;
  for (std::string arg; std::getline(own, arg, '\0');) mine.push_back(arg);
  const std::vector<std::string> args(lines.begin(), lines.end() - 2);
  EXPECT_EQ(args, platform::restart_arguments(mine, 43210));
  for (const auto& a : args) EXPECT_EQ(a.find(token), std::string::npos);
  EXPECT_EQ(lines[lines.size() - 2], "token=" + token);
  EXPECT_EQ(lines.back(), "still-in-environment=no");
}

}  // namespace
}  // namespace velquorn::test
