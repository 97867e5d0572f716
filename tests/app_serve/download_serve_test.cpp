// Files for the browser through `velquorn --serve`: a file offered, written by a real command and
// fetched once from its address; a fetch that goes away before the file is there, whose write then
// keeps nothing (register checks stay unnumbered); a HEAD that takes nothing; a stop while a fetch
// waits. Everything lives in the run's own folder below XDG_RUNTIME_DIR, nothing in the system's
// temporary folder, and the run's folder is gone once the server has stopped.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app_serve/serve_child.h"
#include "common/json.h"
#include "support/company_fixture.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;
using namespace std::chrono_literals;

// A GET sent and then given up by its client before any answer, as a page that calls its fetch
// off or a tab that is closed.
void abandoned_get(int port, const std::string& target, const std::string& cookie) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\nCookie: " + cookie + "\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(200ms);
  close(fd);
}

class DownloadServe : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(appdata);
    fs::create_directories(runtime);
    fs::create_directories(shared_tmp);
    ::chmod(runtime.c_str(), 0700);
    s = start_serving(appdata, dir / "stderr.txt",
                      {{"XDG_RUNTIME_DIR", runtime.string()}, {"TMPDIR", shared_tmp.string()}});
    ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
    cookie = visit_for_cookie(s);
    ASSERT_FALSE(cookie.empty());
    client = std::make_unique<httplib::Client>("127.0.0.1", s.port);
    client->set_read_timeout(60);
  }
  void TearDown() override {
    if (s.child.pid > 0 && !stopped) stop();
  }
  int stop() {
    stopped = true;
    kill(s.child.pid, SIGTERM);
    return wait_exit(s.child.pid);
  }

  std::pair<int, json> call(const std::string& name, const json& args) {
    auto r = client->Post(("/ipc/" + name).c_str(), {{"Cookie", cookie}}, args.dump(),
                          "application/json");
    if (!r) return {0, json()};
    return {r->status, json::parse(r->body, nullptr, false)};
  }
  json invoke(const std::string& name, const json& args) {
    auto [status, body] = call(name, args);
    EXPECT_EQ(status, 200) << name << ": " << body.dump();
    return body;
  }
  // The fetch of an offer's address, started now and answered once the file is there.
  std::future<std::optional<RawAnswer>> fetch(const std::string& url) {
    return std::async(std::launch::async,
                      [this, url] { return raw_get(s.port, url, "Cookie: " + cookie + "\r\n"); });
  }

  test::TempDir dir;
  fs::path appdata = dir / "appdata";
  fs::path runtime = dir / "runtime";
  fs::path shared_tmp = dir / "tmp";
  Serving s;
  std::string cookie;
  std::unique_ptr<httplib::Client> client;
  bool stopped = false;
};

TEST_F(DownloadServe, AFileIsFetchedOnceFromTheRunsOwnFolderWhichGoesAtTheEnd) {
  const json offer = invoke("offer_download", {{"name", "Profit & Loss 2026.csv"}});
  const fs::path path = offer["path"].get<std::string>();
  const std::string url = offer["url"];
  const fs::path private_folder = runtime / ("velquorn-" + std::to_string(getuid()));
  const fs::path run = path.parent_path().parent_path();
  EXPECT_EQ(run.parent_path(), private_folder);
  EXPECT_TRUE(run.filename().string().starts_with("run-" + std::to_string(s.child.pid) + "-"));
  EXPECT_EQ(path.filename(), "Profit & Loss 2026.csv");

  auto fetched = fetch(url);
  const std::string csv = "Account,Amount\nNet Income,\"$1,234.50\"\n";
  EXPECT_EQ(invoke("write_text_file", {{"path", path.string()}, {"content", csv}}), nullptr);
  auto answer = fetched.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, csv);
  EXPECT_EQ(answer->header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(answer->header("Content-Disposition"),
            "attachment; filename=\"Profit & Loss 2026.csv\"; "
            "filename*=UTF-8''Profit%20%26%20Loss%202026.csv");
  EXPECT_EQ(answer->header("Content-Security-Policy"), "sandbox");
  EXPECT_FALSE(fs::exists(path.parent_path()));

  // Once only; and a HEAD takes nothing, so the file is still there for its GET.
  auto again = raw_get(s.port, url, "Cookie: " + cookie + "\r\n");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
  const json pdf_offer = invoke("offer_download", {{"name", "Check-1001.pdf"}});
  httplib::Client head("127.0.0.1", s.port);
  auto headed = head.Head(pdf_offer["url"].get<std::string>().c_str(), {{"Cookie", cookie}});
  ASSERT_TRUE(headed);
  EXPECT_EQ(headed->status, 405);
  auto pdf_fetch = fetch(pdf_offer["url"]);
  EXPECT_EQ(invoke("write_file_bytes", {{"path", pdf_offer["path"]}, {"dataBase64", "JVBERi0xLjQK"}}),
            nullptr);
  auto pdf = pdf_fetch.get();
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->body, "%PDF-1.4\n");
  EXPECT_EQ(pdf->header("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf->header("Content-Disposition").substr(0, 7), "inline;");

  // Without the cookie the address is refused like everything else.
  const json third = invoke("offer_download", {{"name", "x.csv"}});
  auto refused = raw_get(s.port, third["url"].get<std::string>(), "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);

  EXPECT_EQ(stop(), 0) << read_text(dir / "stderr.txt");
  EXPECT_FALSE(fs::exists(run));
  EXPECT_TRUE(fs::is_empty(shared_tmp));
}

TEST_F(DownloadServe, ChecksWhoseFileNeverReachedTheBrowserStayUnprinted) {
  std::int64_t checking = 0, rent = 0;
  for (const auto& a : invoke("get_accounts", json::object())) {
    if (a["account_number"] == "1010") checking = a["id"].get<std::int64_t>();
    if (a["account_number"] == "6200") rent = a["id"].get<std::int64_t>();
  }
  ASSERT_TRUE(checking && rent);
  const auto bank = invoke("create_bank_account",
                           {{"account", {{"name", "Operating"}, {"account_type", "checking"},
                                         {"ledger_account_id", checking}, {"current_balance", 0}}}})["id"];
  const auto check = invoke(
      "create_bank_register_entry",
      {{"entry", {{"bank_account_id", bank}, {"entry_type", "check"}, {"date", "2024-05-03"},
                  {"amount", 300}, {"category_account_id", rent}, {"payee", "Landlord"},
                  {"to_print", true}}}});
  const json print = {{"request", {{"bank_account_id", bank}, {"journal_entry_ids", {check}},
                                   {"first_number", "1001"}}}};

  // The tab is closed before the checks are drawn: the print keeps nothing.
  json offer = invoke("offer_download", {{"name", "Checks.pdf"}});
  abandoned_get(s.port, offer["url"], cookie);
  json args = print;
  args["filePath"] = offer["path"];
  auto [status, refusal] = call("print_register_checks", args);
  EXPECT_EQ(status, 400);
  // Which words depend on when the server notices the closed tab: before the file is written,
  // while it waits for the fetch, or while it sends. Each keeps nothing.
  EXPECT_TRUE(refusal == "That download is no longer open. Try again." ||
              refusal == "The browser did not fetch the file, so nothing was kept. Try again." ||
              refusal == "The file could not be sent to the browser, so nothing was kept. Try again.")
      << refusal.dump();
  EXPECT_EQ(invoke("get_register_checks_to_print", {{"bankAccountId", bank}}), json::array({check}));
  EXPECT_EQ(invoke("get_next_check_number", {{"bankAccountId", bank}}), nullptr);

  // Fetched: numbered, out of the queue, and the browser has the checks.
  offer = invoke("offer_download", {{"name", "Checks.pdf"}});
  auto fetched = fetch(offer["url"]);
  args["filePath"] = offer["path"];
  const auto printed = invoke("print_register_checks", args);
  ASSERT_EQ(printed.size(), 1u) << printed.dump();
  EXPECT_EQ(printed[0]["check_number"], "1001");
  auto answer = fetched.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(answer->body.starts_with("%PDF-"));
  EXPECT_EQ(invoke("get_register_checks_to_print", {{"bankAccountId", bank}}), json::array());
}

TEST_F(DownloadServe, AStopWhileAFetchWaitsEndsTheRunInOrder) {
  const json offer = invoke("offer_download", {{"name", "Checks.pdf"}});
  auto waiting = fetch(offer["url"]);
  std::this_thread::sleep_for(200ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(), 0) << read_text(dir / "stderr.txt");
  // Well within the grace the server gives calls in flight.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  auto answer = waiting.get();
  if (answer) { EXPECT_EQ(answer->status, 404); }
  EXPECT_FALSE(fs::exists(fs::path(offer["path"].get<std::string>()).parent_path().parent_path()));
}

}  // namespace
}  // namespace velquorn::app
