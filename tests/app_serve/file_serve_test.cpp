// The file commands through `velquorn --serve` against the company's own files: each refused,
// and after a restart the company opens with every customer entered before.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_serve/serve_child.h"
#include "common/base64.h"
#include "common/file_io.h"
#include "common/json.h"
#include "support/company_fixture.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

// Starts the program as a child process on an empty data folder, enters three customers, then asks
// the file commands to write over the company's own files. Each call must come back as status 400
// with the same refusal text. The child is then stopped and a second one started on the same
// folder, so the final customer list comes from what is on disk, not from the first process's
// memory.
TEST(FileServe, TheCompanyFileCannotBeWrittenOverAndOpensAfterARestart) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);

  // One served run: the page's calls over the loopback connection, as status and body.
  struct Served {
    Serving s;
    std::string cookie;
    std::pair<int, json> call(const std::string& name, const json& args) const {
      httplib::Client client("127.0.0.1", s.port);
      client.set_read_timeout(60);
      auto r = client.Post(("/ipc/" + name).c_str(), {{"Cookie", cookie}}, args.dump(),
                           "application/json");
      // No reply at all gives status 0, which matches none of the expected codes, so the caller's
      // check fails instead of reading a missing response.
      if (!r) return {0, json()};
      // With exceptions off, a body that is not JSON becomes a discarded value, so the status can
      // still be checked.
      return {r->status, json::parse(r->body, nullptr, false)};
    }
  };
  // Returns a value, so it cannot use ASSERT itself: a failed start leaves the port or cookie
  // unset for the caller to check.
  const auto start = [&] {
    Served served{start_serving(appdata, dir / "stderr.txt"), ""};
    if (served.s.port > 0) served.cookie = visit_for_cookie(served.s);
    return served;
  };
  // SIGTERM must lead to exit code 0. A failed ASSERT here leaves only this lambda, not the test.
  const auto stop = [&](const Served& served) {
    ASSERT_EQ(kill(served.s.child.pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(served.s.child.pid), 0) << read_text(dir / "stderr.txt");
  };

  Served first = start();
  ASSERT_GT(first.s.port, 0) << first.s.start_line << "\n" << read_text(dir / "stderr.txt");
  ASSERT_FALSE(first.cookie.empty());
  for (const char* name : {"Acme Supply", "Birch Foods", "Cobalt Tools"})
    ASSERT_EQ(first.call("create_customer", {{"customer", {{"company_name", name}}}}).first, 200);

  fs::path db_file;
  for (const auto& e : fs::recursive_directory_iterator(appdata))
    if (e.path().filename() == "accounting.db") db_file = e.path();
  ASSERT_FALSE(db_file.empty());
  const std::string db = db_file.string();
  const std::string bytes = base64::encode("not a database");
  // The targets are the database, its "-wal" companion, and companies.json reached through "..", a
  // path that plain text comparison would not match.
  const std::vector<std::pair<std::string, json>> attempts = {
      {"write_file_bytes", {{"path", db}, {"dataBase64", bytes}}},
      {"write_file_bytes", {{"path", db + "-wal"}, {"dataBase64", bytes}}},
      {"write_text_file", {{"path", db}, {"content", "not a database"}}},
      {"write_text_file", {{"path", (db_file.parent_path() / ".." / ".." / "companies.json").string()},
                           {"content", "{}"}}},
      {"save_check_pdf", {{"payee", "Ann"}, {"amount", 1}, {"date", "2024-06-14"}, {"memo", ""},
                          {"checkNumber", "1"}, {"filePath", db}}},
  };
  for (const auto& [name, args] : attempts) {
    const auto [status, body] = first.call(name, args);
    EXPECT_EQ(status, 400) << name << " " << args.dump().substr(0, 200);
    EXPECT_EQ(body, std::string(file_io::kOwnDataText)) << name;
  }
  stop(first);

  Served second = start();
  ASSERT_GT(second.s.port, 0) << second.s.start_line << "\n" << read_text(dir / "stderr.txt");
  const auto [status, customers] = second.call("get_customers", {{"filter", json::object()}});
  EXPECT_EQ(status, 200) << customers.dump();
  ASSERT_TRUE(customers.is_array()) << customers.dump();
  EXPECT_EQ(customers.size(), 3u);
  stop(second);
}

}  // namespace
}  // namespace velquorn::app
