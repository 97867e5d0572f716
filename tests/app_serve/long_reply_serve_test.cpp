// A reply far larger than any buffer on the way, through `velquorn --serve`: the whole journal
// without a page size leaves in chunks as it is written, arrives whole and byte for byte what the
// same entries give page by page (and what an HTTP/1.0 reader gets whole); and a reader that goes
// away part way lets the command stop, so the books are free for the next call at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app_serve/serving_company.h"
#include "common/json.h"
#include "common/reply_outlet.h"
#include "support/company_fixture.h"
#include "support/json_list_length.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;
using namespace std::chrono_literals;

constexpr int kEntries = 30000;

class LongReplyServe : public ServingCompany {
 protected:
  void SetUp() override {
    ServingCompany::SetUp();
    if (HasFatalFailure()) return;
    client = std::make_unique<httplib::Client>("127.0.0.1", s.port);
    client->set_read_timeout(120);
    fill_journal();
  }
  // Entries written straight into the company file beside the running program: far quicker
  // than posting each, and the listing reads only what is stored.
  void fill_journal() {
    fs::path file;
    for (const auto& e : fs::recursive_directory_iterator(appdata))
      if (e.path().filename() == "accounting.db") file = e.path();
    ASSERT_FALSE(file.empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    const std::string sql =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kEntries) +
        ") INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
        "SELECT 'BULK-' || i, date('2025-01-01', '+' || (i % 365) || ' days'), "
        "'Entry ' || i || ' — café \"quoted\" line\\', 1 FROM n;"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, "
        "debit_amount, credit_amount, line_order) "
        "SELECT id, (SELECT id FROM accounts ORDER BY id LIMIT 1), 'debit', 12.34, 0, 0 "
        "FROM journal_entries WHERE entry_number LIKE 'BULK-%' UNION ALL "
        "SELECT id, (SELECT id FROM accounts ORDER BY id LIMIT 1 OFFSET 1), 'credit', 0, 12.34, 1 "
        "FROM journal_entries WHERE entry_number LIKE 'BULK-%';"
        "COMMIT;";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  httplib::Result journal(const json& filter) {
    return client->Post("/ipc/get_journal_entries", {{"Cookie", cookie}},
                        json({{"filter", filter}}).dump(), "application/json");
  }

  std::unique_ptr<httplib::Client> client;
};

TEST_F(LongReplyServe, TheWholeJournalArrivesInChunksByteForByte) {
  auto whole = journal(json::object());
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_FALSE(whole->has_header("Content-Length"));
  EXPECT_GT(whole->body.size(), 8u * 1024 * 1024);

  // Pages small enough to be answered whole, put together: the same text.
  std::string joined = "[";
  for (int page = 1;; ++page) {
    auto r = journal({{"page", page}, {"per_page", 200}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    ASSERT_TRUE(r->has_header("Content-Length")) << "page " << page;
    if (r->body == "[]") break;
    if (joined.size() > 1) joined += ',';
    joined += r->body.substr(1, r->body.size() - 2);
  }
  joined += ']';
  EXPECT_EQ(whole->body.size(), joined.size());
  EXPECT_TRUE(whole->body == joined);
  EXPECT_EQ(test::json_list_length(whole->body), static_cast<std::size_t>(kEntries));

  // A reader of HTTP/1.0 knows no chunks: the same text, whole, with its length. Its reply is
  // made whole before a byte of it leaves, so it is asked for a month of the journal, still
  // several pieces long: made whole, the 8 MB of the whole journal took a quiet core 12 s, and on
  // a loaded machine more than the minute a reader waits with nothing arriving.
  const json month = {{"date_from", "2025-03-01"}, {"date_to", "2025-03-31"}};
  auto chunked = journal(month);
  ASSERT_TRUE(chunked);
  ASSERT_EQ(chunked->status, 200);
  EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_GT(chunked->body.size(), 2 * ReplyOutlet::kPiece);
  const std::string body = json({{"filter", month}}).dump();
  auto old = raw_exchange(s.port, "POST /ipc/get_journal_entries HTTP/1.0\r\nHost: 127.0.0.1:" +
                                      std::to_string(s.port) + "\r\nCookie: " + cookie +
                                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 200);
  EXPECT_EQ(old->header("Transfer-Encoding"), "");
  EXPECT_EQ(old->header("Content-Length"), std::to_string(chunked->body.size()));
  EXPECT_TRUE(old->body == chunked->body);
}

TEST_F(LongReplyServe, AReaderThatGoesAwayPartWayFreesTheBooks) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // A small window, so the writer soon waits for this reader.
  const int small = 16 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(s.port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string body = R"({"filter":{}})";
  const std::string request = "POST /ipc/get_journal_entries HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(s.port) + "\r\nCookie: " + cookie +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string head;
  char buf[4096];
  while (head.size() < 64 * 1024) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    head.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 ")) << head.substr(0, 200);
  EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
  // Let the writer fill every buffer and wait, then go.
  std::this_thread::sleep_for(500ms);
  close(fd);

  // The walk of the journal holds the books; a writer left waiting would hold them for ever.
  httplib::Client next("127.0.0.1", s.port);
  next.set_read_timeout(20);
  const auto started = std::chrono::steady_clock::now();
  auto r = next.Post("/ipc/create_customer", {{"Cookie", cookie}},
                     R"({"customer":{"company_name":"After the walk"}})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
}

}  // namespace
}  // namespace velquorn::app
