// The real program's window on a private X server (Xvfb): it opens at its size, shows the page,
// answers the page's bridge and its streamed channel alike, keeps the page inside the program,
// and keeps its state and the page's local storage from one run to the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app_config.h"
#include "app/setup.h"
#include "common/json.h"
#include "common/reply_outlet.h"
#include "platform/x_server.h"
#include "support/bare_write.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

extern char** environ;

namespace velquorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct WindowRun {
  int status = -1;
  std::string errors;  // everything the program wrote on standard error
};

// Runs the program's window in its self-check mode on `display`, with its data in `appdata` and
// everything else a desktop session would write kept inside `home`.
WindowRun run_window(const std::string& display, const fs::path& appdata, const fs::path& home,
                     const std::optional<fs::path>& snapshot) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env.erase("WAYLAND_DISPLAY");
  env.erase("VELQUORN_SMOKE_SNAPSHOT");
  env["DISPLAY"] = display;
  env["GDK_BACKEND"] = "x11";
  env["APPDATA"] = appdata.string();
  env["HOME"] = home.string();
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_CACHE_HOME"] = (home / "cache").string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["NO_AT_BRIDGE"] = "1";  // no accessibility bus on a private X server
  env["VELQUORN_SMOKE"] = "1";
  if (snapshot) env["VELQUORN_SMOKE_SNAPSHOT"] = snapshot->string();
  // GTK, fontconfig and WebKit keep process-long caches that the leak checker would list at exit;
  // the program's own code is covered by the sanitizers in every other test.
  env["ASAN_OPTIONS"] = "detect_leaks=0";

  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(test::program_path()), nullptr};

  const fs::path errors = home / "stderr.txt";
  WindowRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // closes the window should the test program die
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, STDOUT_FILENO);  // the page's console messages
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  run.status = test::wait_for_child(pid, 240s);  // a sanitizer build creating a company on a busy machine
  std::ifstream in(errors);
  run.errors.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

// The rest of the line after `prefix`, or none.
std::optional<std::string> line_after(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + prefix.size();
  return text.substr(start, text.find('\n', start) - start);
}

json read_json(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

// The company file the window's first run made under `appdata`.
std::optional<fs::path> company_file(const fs::path& appdata) {
  for (const auto& e : fs::recursive_directory_iterator(appdata))
    if (e.is_regular_file() && e.path().filename() == app::kDatabaseFile) return e.path();
  return std::nullopt;
}

// What the page found asking the whole general ledger through both channels, and the streamed
// channel's refusals: the same value both ways, the refusals as the loopback server gives them.
void expect_both_channels_agree(const json& result, std::size_t at_least) {
  const json& ledger = result["ledger"];
  EXPECT_EQ(ledger["status"], 200) << ledger.dump();
  EXPECT_EQ(ledger["bridgeOk"], true) << ledger.dump();
  EXPECT_EQ(ledger["same"], true) << ledger.dump();
  EXPECT_GE(ledger["length"].get<std::size_t>(), at_least) << ledger.dump();
  EXPECT_EQ(result["missingStreamed"], json::parse(R"({"status":400,"body":"\"Command no_such_command not found\""})"));
  EXPECT_EQ(result["notJson"]["status"], 400) << result["notJson"].dump();
  EXPECT_NE(result["notJson"]["body"].get<std::string>().find("invalid JSON body"), std::string::npos)
      << result["notJson"].dump();
  EXPECT_EQ(result["notPost"]["status"], 403) << result["notPost"].dump();
  // Arguments that are no object are refused as the bridge refuses them.
  EXPECT_EQ(result["notObject"],
            json::parse(R"({"status":400,"body":"\"The page sent a message that is not a command call.\""})"));
}

// Width and height from a PNG file's header.
std::optional<std::pair<int, int>> png_size(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
  if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0)
    return std::nullopt;
  const auto be32 = [&](int i) {
    return (h[i] << 24) | (h[i + 1] << 16) | (h[i + 2] << 8) | h[i + 3];
  };
  return std::pair{be32(16), be32(20)};
}

TEST(DesktopWindow, OpensShowsThePageAndKeepsItsStateBetweenRuns) {
#if !VELQUORN_DESKTOP
  GTEST_SKIP() << "this build has no desktop window (GTK 3 or WebKitGTK 4.1 was not found)";
#else
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  test::XServer x(*xvfb);
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

  test::TempDir dir;
  const fs::path appdata = dir / "appdata", home = dir / "home";
  fs::create_directories(appdata);
  fs::create_directories(home);
  const fs::path state_file = appdata / app::kIdentifier / ".window-state.json";
  const fs::path snapshot = dir / "window.png";

  // First run: the window's size at creation, centred on the 1920 × 1080 screen.
  const WindowRun first = run_window(x.display(), appdata, home, snapshot);
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(line_after(first.errors, "Velquorn window ready "),
            "1280x800 at 320,140 title \"Velquorn\"")
      << first.errors;

  const auto result_text = line_after(first.errors, "Velquorn smoke result ");
  ASSERT_TRUE(result_text) << first.errors;
  const json result = json::parse(*result_text);
  // A command called through the bridge, as the page's transport calls it: ok and a JSON body.
  EXPECT_EQ(result["audit"]["ok"], true) << result.dump();
  EXPECT_TRUE(json::parse(result["audit"]["body"].get<std::string>()).is_array()) << result.dump();
  // An unknown command is rejected with the rejection text as a JSON string.
  EXPECT_EQ(result["missing"]["ok"], false);
  EXPECT_EQ(json::parse(result["missing"]["body"].get<std::string>()),
            "Command no_such_command not found");
  // A new company's general ledger: short, answered whole.
  expect_both_channels_agree(result, 2);
  EXPECT_EQ(result["ledger"]["lines"], 0) << result["ledger"].dump();
  // The page came from the program's own address, under its content security policy, and drew.
  EXPECT_EQ(result["before"], "velquorn://app/");
  EXPECT_EQ(result["evalBlocked"], true);
  EXPECT_EQ(result["inlineBlocked"], true);
  EXPECT_NE(result["text"].get<std::string>().find("Velquorn"), std::string::npos);
  EXPECT_TRUE(result["stored"].is_null());
  // Leaving for the web stays in the program; the address goes to the default browser instead.
  EXPECT_EQ(result["after"], "velquorn://app/");
  EXPECT_NE(first.errors.find("Velquorn smoke: would open https://example.invalid/velquorn-smoke"),
            std::string::npos)
      << first.errors;

  EXPECT_EQ(png_size(snapshot), (std::pair{1280, 800}));
  EXPECT_NE(first.errors.find("Velquorn smoke snapshot 1280x800 written"), std::string::npos);

  // Closing saved the window's state.
  ASSERT_TRUE(fs::exists(state_file));
  EXPECT_EQ(read_json(state_file)["main"],
            json::parse(R"({"width":1280,"height":800,"x":320,"y":140,"maximized":false})"));

  // Between the runs another program writes a few thousand entries into the company file, so the
  // next run's general ledger is long enough to be sent on in pieces as it is written.
  const auto books = company_file(appdata);
  ASSERT_TRUE(books) << "no company file under " << appdata;
  constexpr int kEntries = 4000;
  test::write_behind_the_back(*books, fmt::format(R"(
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})
    INSERT INTO journal_entries (entry_number, entry_date, description, is_posted)
      SELECT 'SMOKE-' || i, date('2024-01-01', '+' || (i % 366) || ' days'), 'Smoke entry ' || i, 1 FROM n;
    INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, line_order)
      SELECT id, (SELECT MIN(id) FROM accounts), 'Café ' || id, 12.5, 0, 1 FROM journal_entries
      WHERE entry_number LIKE 'SMOKE-%';
    INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, line_order)
      SELECT id, (SELECT MAX(id) FROM accounts), 'Zürich ' || id, 0, 12.5, 2 FROM journal_entries
      WHERE entry_number LIKE 'SMOKE-%';
    COMMIT;)", kEntries));

  // Second run: the state saved last time (edited here as if the person had moved and resized
  // the window) is restored, and the page finds what it stored in local storage.
  json state = read_json(state_file);
  state["main"]["width"] = 1000;
  state["main"]["height"] = 700;
  state["main"]["x"] = 100;
  state["main"]["y"] = 60;
  std::ofstream(state_file) << state.dump();
  const WindowRun second = run_window(x.display(), appdata, home, std::nullopt);
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(line_after(second.errors, "Velquorn window ready "),
            "1000x700 at 100,60 title \"Velquorn\"")
      << second.errors;
  const auto second_text = line_after(second.errors, "Velquorn smoke result ");
  ASSERT_TRUE(second_text) << second.errors;
  const json second_result = json::parse(*second_text);
  EXPECT_EQ(second_result["stored"], "kept");
  // The long ledger: far longer than a piece, so the streamed channel carried it in pieces, and
  // the page read the same value as through the bridge.
  expect_both_channels_agree(second_result, 2 * ReplyOutlet::kPiece);
  EXPECT_EQ(second_result["ledger"]["lines"], 2 * kEntries) << second_result["ledger"].dump();
  EXPECT_EQ(read_json(state_file)["main"],
            json::parse(R"({"width":1000,"height":700,"x":100,"y":60,"maximized":false})"));
#endif
}

}  // namespace
}  // namespace velquorn
