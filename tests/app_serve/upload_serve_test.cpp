// Files sent up from the browser through `velquorn --serve`: the bytes land exactly, in a fresh
// slot of the run's own folder under a name that cannot leave it, and a command opens them by the
// answered path; a request without the cookie, from a foreign Origin or Host, over the size limit
// or without a name is refused with nothing stored; the run's folder goes when the server stops.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_serve/serve_child.h"
#include "common/json.h"
#include "support/company_fixture.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

class UploadServe : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(appdata);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    s = start_serving(appdata, dir / "stderr.txt", {{"XDG_RUNTIME_DIR", runtime.string()}});
    ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
    cookie = visit_for_cookie(s);
    ASSERT_FALSE(cookie.empty());
  }
  void TearDown() override {
    if (s.child.pid > 0 && !stopped) stop();
  }
  int stop() {
    stopped = true;
    kill(s.child.pid, SIGTERM);
    return wait_exit(s.child.pid);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(s.port); }

  // The run's folder: the one "run-<pid>-…" folder in this user's private folder.
  fs::path run_folder() const {
    const fs::path private_folder = runtime / ("velquorn-" + std::to_string(getuid()));
    for (const auto& e : fs::directory_iterator(private_folder))
      if (e.path().filename().string().starts_with("run-" + std::to_string(s.child.pid) + "-"))
        return e.path();
    return {};
  }
  std::vector<fs::path> stored_files() const {
    std::vector<fs::path> out;
    const fs::path run = run_folder();
    if (run.empty()) return out;
    for (const auto& e : fs::recursive_directory_iterator(run))
      if (!e.is_directory()) out.push_back(e.path());
    return out;
  }

  // A POST to the upload address with the body and these header lines (each ending in CRLF).
  std::optional<RawAnswer> send_up(std::string_view target, std::string_view headers,
                                   std::string_view body) {
    return raw_exchange(s.port, "POST " + std::string(target) + " HTTP/1.1\r\n" +
                                    std::string(headers) +
                                    "Content-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + std::string(body));
  }

  test::TempDir dir;
  fs::path appdata = dir / "appdata";
  fs::path runtime = dir / "runtime";
  Serving s;
  std::string cookie;
  bool stopped = false;
};

TEST_F(UploadServe, TheBytesLandExactlyInsideAFreshSlotAndACommandOpensThem) {
  // Every byte value, a few MB of it, so nothing is cut at a NUL, re-encoded or held to a size.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
  httplib::Client client("127.0.0.1", s.port);
  auto r = client.Post("/upload?name=..%2F..%2Fescape%0A%01Books.db",
                       {{"Cookie", cookie}, {"Origin", "http://" + host()}}, bytes,
                       "application/octet-stream");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const json answer = json::parse(r->body);
  const fs::path stored = answer["path"].get<std::string>();
  EXPECT_EQ(answer["size"], bytes.size());
  EXPECT_EQ(stored.filename(), "escape--Books.db");
  EXPECT_EQ(stored.parent_path().parent_path(), run_folder());
  struct stat st {};
  ASSERT_EQ(::lstat(stored.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::ifstream in(stored, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

  // The answered path is what a dialog would have answered: a command opens it. These bytes are
  // no company file, so the restore refuses them by what they are, not by where they are.
  auto restore = client.Post("/ipc/restore_database_backup", {{"Cookie", cookie}},
                             json({{"backupPath", stored.string()}}).dump(), "application/json");
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->status, 400);
  EXPECT_EQ(restore->body.find("No such file"), std::string::npos) << restore->body;

  // The same name again goes to a slot of its own.
  auto again = client.Post("/upload?name=Books.db", {{"Cookie", cookie}}, "second",
                           "application/octet-stream");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200);
  EXPECT_NE(json::parse(again->body)["path"], answer["path"]);
  EXPECT_EQ(fs::file_size(stored), bytes.size());

  const fs::path run = run_folder();
  EXPECT_EQ(stop(), 0) << read_text(dir / "stderr.txt");
  EXPECT_FALSE(fs::exists(run));
}

TEST_F(UploadServe, RefusedUploadsStoreNothing) {
  const std::string ok_host = "Host: " + host() + "\r\n";
  const std::string ok_cookie = "Cookie: " + cookie + "\r\n";
  const std::string ok_origin = "Origin: http://" + host() + "\r\n";
  struct Case {
    const char* what;
    std::string target;
    std::string headers;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"no cookie", "/upload?name=a.db", ok_host + ok_origin, "SQLite", 403},
      {"a wrong cookie", "/upload?name=a.db",
       ok_host + "Cookie: velquorn-" + std::to_string(s.port) + "=00\r\n", "SQLite", 403},
      {"a foreign Origin", "/upload?name=a.db",
       ok_host + ok_cookie + "Origin: http://evil.example\r\n", "SQLite", 403},
      {"a foreign Host", "/upload?name=a.db",
       "Host: evil.example:" + std::to_string(s.port) + "\r\n" + ok_cookie, "SQLite", 403},
      {"no name", "/upload", ok_host + ok_cookie, "SQLite", 400},
      {"two names", "/upload?name=a.db&name=b.db", ok_host + ok_cookie, "SQLite", 400},
  };
  for (const auto& c : cases) {
    auto a = send_up(c.target, c.headers, c.body);
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(a->status, c.status) << c.what << ": " << a->body;
    EXPECT_TRUE(stored_files().empty()) << c.what;
  }

  // Over the limit: refused from the declared length, before a byte is read or stored, with a
  // sentence the page can show.
  const std::uint64_t over = 2ull * 1024 * 1024 * 1024 + 1;
  auto big = raw_exchange(s.port, "POST /upload?name=huge.db HTTP/1.1\r\n" + ok_host + ok_cookie +
                                      "Content-Length: " + std::to_string(over) + "\r\n\r\n" +
                                      "xxxx");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(json::parse(big->body),
            "That file is 2049 MB; a file opened in the browser may be at most 2048 MB. Nothing "
            "was sent.");
  EXPECT_TRUE(stored_files().empty());

  // A body that stops short of its declared length leaves nothing behind either.
  auto cut = raw_exchange(s.port, "POST /upload?name=cut.db HTTP/1.1\r\n" + ok_host + ok_cookie +
                                      "Content-Length: 1000\r\n\r\nonly this",
                          /*end_sending=*/true);
  EXPECT_TRUE(!cut || cut->status != 200);
  EXPECT_TRUE(stored_files().empty());

  // The server goes on answering afterwards.
  auto fine = send_up("/upload?name=fine.db", ok_host + ok_cookie + ok_origin, "SQLite");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200) << fine->body;
  EXPECT_EQ(stored_files().size(), 1u);
}

}  // namespace
}  // namespace velquorn::app
