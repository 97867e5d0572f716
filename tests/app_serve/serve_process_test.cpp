// `velquorn --serve` as a separate process: start-up on a private data folder, the one start
// line, the token visit, a command call, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "support/company_fixture.h"

extern char** environ;

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

// Runs the program with `args`, APPDATA set to `appdata` and standard error into `errors`.
Child spawn(const std::vector<std::string>& args, const fs::path& appdata, const fs::path& errors) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "APPDATA=", 8) != 0) env_text.emplace_back(*e);
  env_text.push_back("APPDATA=" + appdata.string());
  std::vector<char*> argv{const_cast<char*>(VELQUORN_BINARY)};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// The first line of the child's output, or "" when none came within the time.
std::string first_line(int fd, std::chrono::seconds timeout) {
  std::string text;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return "";
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

int wait_exit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ServeProcess, ServesOnLoopbackAndStopsCleanly) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  Child child = spawn({"--serve", "--port", "0"}, appdata, dir / "stderr.txt");
  ASSERT_GT(child.pid, 0);

  const std::string line = first_line(child.out, std::chrono::seconds(120));
  const std::string prefix = "Velquorn is serving at http://127.0.0.1:";
  ASSERT_TRUE(line.starts_with(prefix)) << "start line: " << line << "\n"
                                        << read_text(dir / "stderr.txt");
  const auto rest = line.substr(prefix.size());
  const auto slash = rest.find("/?token=");
  ASSERT_NE(slash, std::string::npos) << line;
  const int port = std::stoi(rest.substr(0, slash));
  const std::string token = rest.substr(slash + 8);
  EXPECT_EQ(token.size(), 64u);

  // Start-up chose the data root inside APPDATA and created the first company there.
  EXPECT_TRUE(fs::exists(appdata / kIdentifier / "companies.json"));

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  auto visit = client.Get(("/?token=" + token).c_str());
  ASSERT_TRUE(visit);
  EXPECT_EQ(visit->status, 303);
  const std::string set_cookie = visit->get_header_value("Set-Cookie");
  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
  EXPECT_EQ(cookie, "velquorn-" + std::to_string(port) + "=" + token);

  auto page = client.Get("/", {{"Cookie", cookie}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->has_header("Content-Security-Policy"));
  auto missing =
      client.Post("/ipc/no_such_command", {{"Cookie", cookie}}, "{}", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(missing->body, R"("Command no_such_command not found")");
  auto refused = client.Post("/ipc/no_such_command", {}, "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);

  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  // A clean stop: exit status 0 (the sanitizers would fail it on a leak or a fault).
  EXPECT_EQ(wait_exit(child.pid), 0) << read_text(dir / "stderr.txt");
  // Nothing more was printed after the start line.
  char rest_buf[64];
  EXPECT_EQ(read(child.out, rest_buf, sizeof rest_buf), 0);
  close(child.out);
}

TEST(ServeProcess, BadOptionsAreRefused) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--serve", "--port", "70000"}, "70000 is not a port"},
      {{"--serve", "--port", "http"}, "http is not a port"},
      {{"--serve", "--port"}, "--port needs a number"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    Child child = spawn(c.args, dir / "appdata", dir / "stderr.txt");
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_exit(child.pid), 2) << c.message;
    EXPECT_NE(read_text(dir / "stderr.txt").find(c.message), std::string::npos) << c.message;
    close(child.out);
  }
  // Refused before start-up touched the data folder.
  EXPECT_FALSE(fs::exists(dir / "appdata"));
}

}  // namespace
}  // namespace velquorn::app
