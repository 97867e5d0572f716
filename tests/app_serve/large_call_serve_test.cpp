// What an oversized file costs `velquorn --serve`: file bytes travel as base64 text, and a call
// longer than the largest allowed file needs is refused by its declared length before a byte of
// it is read. (The command's own refusal of a text too long for the limit, before decoding, is
// tested where the command is.)
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/base64.h"
#include "app_serve/serve_child.h"
#include "support/company_fixture.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

// A field of the child's /proc status in KiB ("VmRSS:", "VmHWM:"); 0 when it is not there.
long child_status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == field) {
      in >> value;
      return value;
    }
    std::getline(in, key);
  }
  return 0;
}

std::string upload_body(std::string_view name, const std::string& base64) {
  return R"({"entityType":"invoice","entityId":1,"originalName":")" + std::string(name) +
         R"(","fileDataBase64":")" + base64 + R"(","description":null})";
}

TEST(LargeCallServe, AnOversizedFileIsRefusedUnreadAndAFileArrivesAsBase64) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  Serving s = start_serving(appdata, dir / "stderr.txt");
  ASSERT_GT(s.port, 0) << read_text(dir / "stderr.txt");
  const std::string cookie = visit_for_cookie(s);
  ASSERT_FALSE(cookie.empty());
  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(120);
  client.set_write_timeout(120);
  const httplib::Headers headers{{"Cookie", cookie}};
  auto warm = client.Post("/ipc/get_attachments", headers,
                          R"({"entityType":"invoice","entityId":1})", "application/json");
  ASSERT_TRUE(warm);
  ASSERT_EQ(warm->status, 200) << warm->body;

  // 20 MB of file: the call is refused by its declared length, unread. The high-water mark is
  // reset first, so it measures this call alone; a list of byte values of the same file took 1 GB
  // and minutes.
  {
    const std::string body = upload_body("scan.pdf", std::string(base64::encoded_size(20'000'000), 'A'));
    const long rss_before = child_status_kib(s.child.pid, "VmRSS:");
    { std::ofstream(fs::path("/proc") / std::to_string(s.child.pid) / "clear_refs") << "5"; }
    // The body's start goes with the header, as a browser sends it; the server answers without
    // waiting for the rest, and ends the connection.
    const auto started = std::chrono::steady_clock::now();
    auto refused = raw_exchange(s.port, "POST /ipc/upload_attachment HTTP/1.1\r\nHost: 127.0.0.1:" +
                                            std::to_string(s.port) + "\r\nCookie: " + cookie +
                                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" +
                                            body.substr(0, 65536));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->body,
              "\"The call is larger than 24 MB, more than a file of 16 MB (the most Velquorn keeps) needs.\"");
    const long grew_kib = child_status_kib(s.child.pid, "VmHWM:") - rss_before;
    EXPECT_LT(grew_kib, 100 * 1024) << "peak growth while the call ran (KiB)";
    EXPECT_LT(took, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }

  // A file's bytes arrive as base64 and are kept as they were.
  std::string pdf(300'000, '\x01');
  pdf.replace(0, 9, "%PDF-1.4\n");
  auto kept = client.Post("/ipc/upload_attachment", headers, upload_body("kept.pdf", base64::encode(pdf)),
                          "application/json");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->status, 200) << kept->body.substr(0, 300);
  auto listed = client.Post("/ipc/get_attachments", headers,
                            R"({"entityType":"invoice","entityId":1})", "application/json");
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->body.find("\"file_size\":300000"), std::string::npos) << listed->body;

  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");
}

}  // namespace
}  // namespace velquorn::app
