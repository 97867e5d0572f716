// Reading a program's .qwc file and the rule for the addresses a connection may use.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/text_limits.h"
#include "services/web_connector/qbwc_file.h"

namespace velquorn::test {
namespace {

using qbwc::check_app_url;
using qbwc::parse_qwc_file;

std::string qwc(const std::string& inside) {
  return "<?xml version=\"1.0\"?>\n<QBWCXML>\n" + inside + "\n</QBWCXML>\n";
}
const std::string kBase =
    "<AppURL>https://shop.example/qbwc</AppURL><UserName>shopuser</UserName>";

std::string error_of(const std::string& content) {
  auto r = parse_qwc_file(content);
  return r ? std::string("(read)") : r.error().to_string();
}

TEST(QwcFile, FieldsLongerThanTheBooksKeepAndOversizedFilesAreRefused) {
  const std::string name(text_limits::kMaxNameChars, 'n');
  const std::string text(text_limits::kMaxTextChars, 't');
  struct Case {
    std::string content;
    std::string error;  // "(read)" when read
  };
  const std::vector<Case> cases = {
      {qwc(kBase + "<AppName>" + name + "</AppName><AppDescription>" + text + "</AppDescription>"), "(read)"},
      {qwc(kBase + "<AppName>" + name + "x</AppName>"),
       "Validation error: The AppName \"nnnnnnnnnnnnnnnnnnnn...\" is longer than 100 characters."},
      {qwc(kBase + "<AppDescription>" + text + "t</AppDescription>"),
       "Validation error: The AppDescription \"tttttttttttttttttttt...\" is longer than 4000 characters."},
      // Far larger than any such file: refused unread.
      {qwc(kBase + "<AppDescription>" + std::string(qbwc::kMaxQwcBytes, 'd') + "</AppDescription>"),
       "Validation error: This isn't a .qwc file: it is larger than 64 KB."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.content), c.error) << c.content.substr(0, 120);
}

TEST(QwcFile, ReadsEveryFieldTrimmedAndNamesInAnyCase) {
  const auto file = parse_qwc_file(
      "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- from the shop -->"
      "<qbwcxml><appname> Acme Shop </appname><APPID>acme</APPID>"
      "<appurl>  https://shop.example/qbwc </appurl><AppDescription>Orders</AppDescription>"
      "<AppSupport>https://shop.example/help</AppSupport><USERNAME>shopuser</USERNAME>"
      "<OwnerID>{owner}</OwnerID><FileID>{file}</FileID><QBType>QBFS</QBType>"
      "<Scheduler><RunEveryNMinutes> 15 </RunEveryNMinutes></Scheduler>"
      "<AppName>second name is ignored</AppName></qbwcxml>");
  ASSERT_TRUE(file) << file.error().to_string();
  EXPECT_EQ(file->app_name, "Acme Shop");
  EXPECT_EQ(file->app_id, "acme");
  EXPECT_EQ(file->app_url, "https://shop.example/qbwc");
  EXPECT_EQ(file->app_description, "Orders");
  EXPECT_EQ(file->app_support, "https://shop.example/help");
  EXPECT_EQ(file->username, "shopuser");
  EXPECT_EQ(file->owner_id, "{owner}");
  EXPECT_EQ(file->file_id, "{file}");
  EXPECT_EQ(file->qb_type, "QBFS");
  EXPECT_EQ(file->run_every_minutes, 15);

  const auto bare = parse_qwc_file(qwc(kBase + "<AppName>   </AppName>"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->app_name, "Web Connector app");
  EXPECT_EQ(bare->app_id, std::nullopt);
  EXPECT_EQ(bare->qb_type, std::nullopt);
  EXPECT_EQ(bare->run_every_minutes, std::nullopt);
}

TEST(QwcFile, Intervals) {
  struct Case {
    std::string scheduler;  // inside the root
    std::optional<int> minutes;
  };
  const auto minutes = [](const std::string& m) {
    return "<Scheduler><RunEveryNMinutes>" + m + "</RunEveryNMinutes></Scheduler>";
  };
  const auto seconds = [](const std::string& s) {
    return "<Scheduler><RunEveryNSeconds>" + s + "</RunEveryNSeconds></Scheduler>";
  };
  const std::vector<Case> cases = {
      {minutes("15"), 15},
      {minutes(" 15 "), 15},
      {minutes("+15"), 15},
      {minutes("0"), 0},
      {minutes("-5"), -5},
      {minutes("15 min"), std::nullopt},
      {minutes("1.5"), std::nullopt},
      {minutes("2147483648"), std::nullopt},
      {minutes("+-5"), std::nullopt},
      {"<Scheduler><RunEveryNMinutes>15 min</RunEveryNMinutes>"
       "<RunEveryNSeconds>600</RunEveryNSeconds></Scheduler>",
       10},
      {seconds("30"), 1},
      {seconds("59"), 1},
      {seconds("60"), 1},
      {seconds("90"), 1},
      {seconds("119"), 1},
      {seconds("120"), 2},
      {seconds("3600"), 60},
      {seconds("0"), 1},
      {seconds("-600"), 1},
      {seconds("-2147483648"), 1},
      {seconds("ten"), std::nullopt},
      // Only inside Scheduler.
      {"<RunEveryNMinutes>15</RunEveryNMinutes>", std::nullopt},
      {"<scheduler><runeverynminutes>45</runeverynminutes></scheduler>", 45},
  };
  for (const auto& c : cases) {
    const auto file = parse_qwc_file(qwc(kBase + c.scheduler));
    ASSERT_TRUE(file) << c.scheduler;
    EXPECT_EQ(file->run_every_minutes, c.minutes) << c.scheduler;
  }
}

TEST(QwcFile, RefusalsInTheirOrder) {
  const std::string none = "(read)";
  struct Case {
    std::string content;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "Validation error: This isn't a readable .qwc file: The XML is empty."},
      {"<QBWCXML><AppURL>x</QBWCXML>",
       "Validation error: This isn't a readable .qwc file: "},  // the reader's own words follow
      {"<Config>" + kBase + "</Config>",
       "Validation error: This isn't a .qwc file (it should start with <QBWCXML>)."},
      {qwc("<AppURL>   </AppURL><UserName>u</UserName>"),
       "Validation error: The .qwc file gives no AppURL \u2014 the address to connect to."},
      {qwc("<Scheduler><AppURL>https://a.example/</AppURL></Scheduler><UserName>u</UserName>"),
       "Validation error: The .qwc file gives no AppURL \u2014 the address to connect to."},
      {qwc("<AppURL>http://other.example/qbwc</AppURL>"),
       "Validation error: The .qwc file gives no UserName."},
      {qwc("<AppURL> http://other.example/qbwc </AppURL><UserName>u</UserName>"),
       "Validation error: http://other.example/qbwc isn't secure (http://). The Web Connector "
       "only connects over https:// except on this computer, and so does Velquorn."},
      {qwc("<AppURL>ftp://files.example/</AppURL><UserName>u</UserName>"),
       "Validation error: ftp://files.example/ isn't a web address."},
  };
  for (const auto& c : cases) {
    const std::string got = error_of(c.content);
    EXPECT_TRUE(got.starts_with(c.error)) << c.content << "\n -> " << got;
  }
  // Reading the same text twice gives the same file.
  const auto a = parse_qwc_file(qwc(kBase));
  const auto b = parse_qwc_file(qwc(kBase));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(json(*a), json(*b));
}

TEST(AppUrl, HttpsAnywhereHttpOnlyOnThisComputer) {
  const auto not_secure = [](const std::string& url) {
    return url +
           " isn't secure (http://). The Web Connector only connects over https:// except on this "
           "computer, and so does Velquorn.";
  };
  const auto not_web = [](const std::string& url) { return url + " isn't a web address."; };
  struct Case {
    std::string url;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"https://shop.example/qbwc", std::nullopt},
      {"  https://shop.example/qbwc \t", std::nullopt},
      {"HTTPS://SHOP.EXAMPLE/", std::nullopt},
      {"http://127.0.0.1:8080/qbwc/service", std::nullopt},
      {"HTTP://LOCALHOST/qbwc", std::nullopt},
      {"http://localhost:9000", std::nullopt},
      {"http://[::1]:8080/qbwc", std::nullopt},
      {"https://shop.example/path@with-at", std::nullopt},
      {"http://shop.example/qbwc", not_secure("http://shop.example/qbwc")},
      {"http://127.0.0.2/", not_secure("http://127.0.0.2/")},
      {"http://localhost.evil.example/", not_secure("http://localhost.evil.example/")},
      {"http://127.0.0.1.evil.example/", not_secure("http://127.0.0.1.evil.example/")},
      // The host a client would reach is the one after the user part: never this computer.
      {"http://localhost:80@evil.example/", not_secure("http://localhost:80@evil.example/")},
      {"http://[::1]@evil.example/", not_secure("http://[::1]@evil.example/")},
      {"http://127.0.0.1@evil.example/", not_secure("http://127.0.0.1@evil.example/")},
      // Credentials in the address are refused even where the host would do.
      {"https://user:secret@shop.example/", not_web("https://user:secret@shop.example/")},
      {"http://user@localhost/", not_web("http://user@localhost/")},
      {"ftp://shop.example/", not_web("ftp://shop.example/")},
      {"shop.example/qbwc", not_web("shop.example/qbwc")},
      {"", not_web("")},
      {" javascript:alert(1)", not_web(" javascript:alert(1)")},
  };
  for (const auto& c : cases) EXPECT_EQ(check_app_url(c.url), c.refusal) << c.url;
}

}  // namespace
}  // namespace velquorn::test
