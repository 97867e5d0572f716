// `velquorn --serve` as a separate process: start-up on a private data folder, the one start
// line, the token visit, a command call, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_config.h"
#include "app_serve/serve_child.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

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

  auto page = raw_get(port, "/", "Cookie: " + cookie + "\r\n");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_FALSE(page->header("Content-Security-Policy").empty());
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

// A call that reads a named pipe nobody writes to: it waits in the read for as long as it is let,
// which holds the server's run open until the process ends.
std::thread call_held_on_pipe(const Serving& s, const std::string& cookie, const fs::path& pipe) {
  return std::thread([port = s.port, cookie, body = "{\"path\":\"" + pipe.string() + "\"}"] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120);
    (void)client.Post("/ipc/read_file_base64", {{"Cookie", cookie}}, body, "application/json");
  });
}

// The child's exit status; should its stop hang, the test ends the child after a minute rather
// than wait forever.
int wait_exit_or_end(pid_t pid) {
  std::atomic<bool> exited = false;
  std::thread guard([&] {
    for (int i = 0; i < 600 && !exited; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!exited) kill(pid, SIGKILL);
  });
  const int status = wait_exit(pid);
  exited = true;
  guard.join();
  return status;
}

TEST(ServeProcess, AStopIsPromptWhateverACallIsDoing) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  // A call that reads a named pipe nobody writes to waits in the read for as long as it is let.
  const fs::path pipe_path = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  Serving s = start_serving(appdata, dir / "stderr.txt");
  ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
  const std::string cookie = visit_for_cookie(s);
  ASSERT_FALSE(cookie.empty());

  std::thread caller = call_held_on_pipe(s, cookie, pipe_path);
  // The server still answers while that call waits (it runs on the pool); a moment more lets
  // the waiting call be under way for certain.
  httplib::Client quick("127.0.0.1", s.port);
  auto served = quick.Post("/ipc/no_such_command", {{"Cookie", cookie}}, "{}", "application/json");
  ASSERT_TRUE(served);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  const int status = wait_exit_or_end(s.child.pid);
  caller.join();
  EXPECT_EQ(status, 0) << read_text(dir / "stderr.txt");
  close(s.child.out);
}

// Someone stops the program (Ctrl+C, a service stop) while a switch of company is winding down:
// the program stops instead of starting again into the other company.
TEST(ServeProcess, AStopDuringACompanySwitchStopsTheProgram) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  // A call that reads a named pipe nobody writes to holds the switch's wind-down open.
  const fs::path pipe_path = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  Serving s = start_serving(appdata, dir / "stderr.txt");
  ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
  const std::string cookie = visit_for_cookie(s);
  ASSERT_FALSE(cookie.empty());

  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(120);
  auto made = client.Post("/ipc/create_company", {{"Cookie", cookie}}, R"({"name":"Second"})",
                          "application/json");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  const auto id_at = made->body.find("\"id\":\"");
  ASSERT_NE(id_at, std::string::npos) << made->body;
  const std::string id = made->body.substr(id_at + 6, made->body.find('"', id_at + 6) - id_at - 6);

  std::thread caller = call_held_on_pipe(s, cookie, pipe_path);
  auto served = client.Post("/ipc/no_such_command", {{"Cookie", cookie}}, "{}", "application/json");
  ASSERT_TRUE(served);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  auto switched = client.Post("/ipc/switch_company", {{"Cookie", cookie}},
                              "{\"id\":\"" + id + "\"}", "application/json");
  ASSERT_TRUE(switched);
  ASSERT_EQ(switched->status, 200) << switched->body;
  // The switch's own stop has closed the listener; the waiting call keeps the run from ending.
  // Only then is the person's stop sent, so it cannot merge with the switch's own signal.
  bool listening = true;
  for (int i = 0; i < 500 && listening; ++i) {
    httplib::Client probe("127.0.0.1", s.port);
    probe.set_connection_timeout(0, 100'000);
    listening = static_cast<bool>(probe.Get("/"));
    if (listening) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(listening);
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);

  // A restart would print a second start line on the same output; a stop ends it.
  const std::string again = first_line(s.child.out, std::chrono::seconds(30));
  const int status = wait_exit_or_end(s.child.pid);
  caller.join();
  EXPECT_EQ(again, "") << read_text(dir / "stderr.txt");
  EXPECT_EQ(status, 0) << read_text(dir / "stderr.txt");
  close(s.child.out);
}

// The window's libraries mapped into a running program, by the names of their files.
std::vector<std::string> window_libraries(pid_t pid) {
  std::vector<std::string> found;
  const std::string maps = read_text("/proc/" + std::to_string(pid) + "/maps");
  for (const char* name : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
    if (maps.find(name) != std::string::npos) found.emplace_back(name);
  return found;
}

std::string environment_of(pid_t pid) {
  std::string text = read_text("/proc/" + std::to_string(pid) + "/environ");
  std::replace(text.begin(), text.end(), '\0', '\n');
  return "\n" + text;
}

TEST(ServeProcess, TheServerLoadsNoneOfTheWindowsLibraries) {
  test::TempDir dir;
  Serving s = start_serving(dir / "appdata", dir / "stderr.txt");
  ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
  EXPECT_EQ(window_libraries(s.child.pid), std::vector<std::string>{});
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");
  close(s.child.out);
}

// A display is named but cannot be opened: the window's program finds so and hands the run back
// (same process) to the main program, which serves the page instead and says why.
TEST(ServeProcess, WithoutAUsableDisplayThePageIsServedInstead) {
  test::TempDir dir;
  Child child = spawn({"--port", "0"}, dir / "appdata", dir / "stderr.txt",
                      {{"DISPLAY", ":4093"},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"VELQUORN_NO_WINDOW", std::nullopt}});
  ASSERT_GT(child.pid, 0);
  const std::string line = first_line(child.out, std::chrono::seconds(120));
  EXPECT_TRUE(line.starts_with("Velquorn is serving at http://127.0.0.1:"))
      << line << "\n" << read_text(dir / "stderr.txt");
  EXPECT_NE(read_text(dir / "stderr.txt").find("no display is available for the window"),
            std::string::npos)
      << read_text(dir / "stderr.txt");
  const fs::path window = fs::path(test::program_path()).parent_path() / kWindowExecutableName;
  if (fs::exists(window)) {
    // It went through the window's program, which left its mark for restarts.
    EXPECT_NE(environment_of(child.pid).find("\nVELQUORN_NO_WINDOW=1\n"), std::string::npos);
  }
  EXPECT_EQ(window_libraries(child.pid), std::vector<std::string>{});
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(child.pid), 0) << read_text(dir / "stderr.txt");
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
