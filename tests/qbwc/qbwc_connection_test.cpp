// Web Connector connections through their commands: adding from a .qwc file, refreshing the row
// of the same address and user, the settings, the list and what the page never sees.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/web_connector/qbwc_commands.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// Builds small .qwc documents, sends them through the connection commands, and checks both the
// answers and the rows left in qbwc_connections. A connection is identified by its address and
// user name together, so adding the same pair again updates one row instead of making another. The
// fixture registers the commands and shares one session key with them, which lets a test turn
// encryption on and decrypt what the commands stored. Answers tell whether a password exists but
// leave the password out, so the tests read the stored value with SQL.
std::string qwc_file(const std::string& name, const std::string& url, const std::string& user,
                     const std::string& extra = "") {
  return "<?xml version=\"1.0\"?><QBWCXML><AppName>" + name + "</AppName><AppID>app-" + name +
         "</AppID><AppURL>" + url + "</AppURL><UserName>" + user +
         "</UserName><OwnerID>{owner-" + name + "}</OwnerID><FileID>{file}</FileID>" + extra +
         "</QBWCXML>";
}
// The host is in lower case on purpose: a test adds the same address with a capitalised host and
// expects a second connection.
const std::string kUrl = "https://shop.example/qbwc";

// Each test gets its own fixture with the connection commands in the table and encryption off
// until a test turns it on.
class QbwcConnectionTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    // The key is shared, not copied, so enabling encryption through session_key in a test also
    // affects the commands that run afterwards.
    states.manage(session_key);
    register_qbwc_commands(table);
    // Freezing comes after the registration, once the table has its commands.
    table.freeze();
  }

  json add(const std::string& content, const std::string& password = "s3cret") {
    return ok("add_qbwc_connection", {{"content", content}, {"password", password}});
  }
  // The password and minutes are json so that a test can send null, which for the password means
  // keep it and for the minutes means clear them.
  json update(std::int64_t id, json password, json minutes, bool active) {
    return ok("update_qbwc_connection", {{"id", id},
                                         {"password", std::move(password)},
                                         {"runEveryMinutes", std::move(minutes)},
                                         {"isActive", active}});
  }
  std::string stored_password(std::int64_t id) {
    // The placeholder keeps a missing password distinct from an empty one, since both occur in
    // these tests.
    return text("SELECT password FROM qbwc_connections WHERE id = ?1", id).value_or("(null)");
  }

  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
};

TEST_F(QbwcConnectionTest, ReadingAFileSavesNothingAndGivesItsFields) {
  // The scheduler gives 120 seconds, which is reported as 2 minutes.
  const auto file = ok("read_qwc_file",
                       {{"content", qwc_file("Shop", kUrl, "u",
                                             "<QBType>QBFS</QBType><Scheduler><RunEveryNSeconds>"
                                             "120</RunEveryNSeconds></Scheduler>")}});
  // The whole text is compared, so the order of the keys and the explicit nulls for absent
  // elements are part of what is checked.
  EXPECT_EQ(file.dump(),
            R"({"app_name":"Shop","app_id":"app-Shop","app_url":"https://shop.example/qbwc",)"
            R"("app_description":null,"app_support":null,"username":"u","owner_id":"{owner-Shop}",)"
            R"("file_id":"{file}","qb_type":"QBFS","run_every_minutes":2})");
  EXPECT_EQ(count("qbwc_connections"), 0);
  EXPECT_EQ(refused("read_qwc_file", {{"content", "<QBWCXML/>"}}),
            "Validation error: The .qwc file gives no AppURL \u2014 the address to connect to.");
}

// A file that is no readable XML is refused in the program's words, never the parser's.
TEST_F(QbwcConnectionTest, AnUnreadableFileIsRefusedInTheProgramsWords) {
  // The same document as UTF-16, bare and with its byte order mark as a page reading the file as
  // UTF-8 hands it on (two replacement characters).
  std::string utf16, utf16_bom = "\xEF\xBF\xBD\xEF\xBF\xBD";
  // The text is plain ASCII, so following each byte with a zero byte gives little-endian UTF-16.
  for (const char c : qwc_file("Shop", kUrl, "u")) {
    utf16 += c;
    utf16 += '\0';
  }
  utf16_bom += utf16;
  const std::string not_utf8 =
      "Validation error: This isn't a readable .qwc file: it is not saved as UTF-8 text (it may be "
      "UTF-16). Save it as UTF-8 and choose it again.";
  const std::string unreadable = "Validation error: This isn't a readable .qwc file: The XML could not be read at position ";
  // The message is checked at both ends because the position between them is not pinned. The
  // UTF-16 cases have their full message in start, and their empty end matches anything.
  const struct {
    const char* what;
    std::string content;
    std::string start;
    std::string end;
  } cases[] = {
      {"UTF-16", utf16, not_utf8, ""},
      {"UTF-16 with its mark", utf16_bom, not_utf8, ""},
      {"a cut declaration", "<?xm", unreadable, "a declaration (<?...?>) there is broken or never closed"},
      {"a stray \"<\"", "<QBWCXML><!x></QBWCXML>", unreadable,
       "a \"<\" there begins no element, comment or declaration"},
      {"a cut comment", "<QBWCXML><!-- no end", unreadable, "a comment (<!-- -->) there is broken or never closed"},
      {"a broken attribute", "<QBWCXML a=1/>", unreadable, "an attribute there is broken"},
  };
  for (const auto& c : cases) {
    const std::string text = refused("read_qwc_file", {{"content", c.content}});
    EXPECT_TRUE(text.starts_with(c.start)) << c.what << ": " << text;
    EXPECT_TRUE(text.ends_with(c.end)) << c.what << ": " << text;
  }
}

// A second add replaces what comes from the file and the password typed with it, but leaves alone
// what the user set on the connection.
TEST_F(QbwcConnectionTest, AddingTheSamePairRefreshesItsRowAndKeepsItsSettings) {
  const auto first = add(qwc_file("Shop", kUrl, "u", "<Scheduler><RunEveryNMinutes>15"
                                                     "</RunEveryNMinutes></Scheduler>"));
  const std::int64_t id = first["id"];
  EXPECT_EQ(first["run_every_minutes"], 15);
  EXPECT_EQ(first["is_active"], true);
  EXPECT_EQ(first["has_password"], true);
  // The password key must be missing altogether, not merely null or masked.
  EXPECT_FALSE(first.contains("password"));
  // Moves both settings away from what the file gave, so the next add would show it if it reset
  // either of them.
  update(id, nullptr, 30, false);

  const auto again = add(qwc_file("Shop Two", kUrl, "u"), "n3w");
  EXPECT_EQ(again["id"], id);
  EXPECT_EQ(again["app_name"], "Shop Two");
  EXPECT_EQ(again["app_id"], "app-Shop Two");
  EXPECT_EQ(again["owner_id"], "{owner-Shop Two}");
  EXPECT_EQ(again["run_every_minutes"], 30);  // a file read again changes no setting
  EXPECT_EQ(again["is_active"], false);       // and does not switch the connection back on
  EXPECT_EQ(stored_password(id), "n3w");
  EXPECT_EQ(count("qbwc_connections"), 1);

  // Another user, or the address in other letter case, is another connection.
  add(qwc_file("Shop", kUrl, "someone else"));
  add(qwc_file("Shop", "https://SHOP.example/qbwc", "u"));
  EXPECT_EQ(count("qbwc_connections"), 3);
}

// Eight adds of the same address and user run together, and each must succeed. Those that find the
// row already there have to refresh it instead of failing or inserting another.
TEST_F(QbwcConnectionTest, TwoAddsOfOneFileAtOnceMakeOneRow) {
  const std::string file = qwc_file("Shop", kUrl, "u");
  std::vector<std::thread> adders;
  std::vector<bool> done(8, false);
  for (std::size_t i = 0; i < done.size(); ++i)
    adders.emplace_back([&, i] {
      done[i] = call("add_qbwc_connection", {{"content", file}, {"password", "p"}}).ok;
    });
  // Every thread is joined before the results are read; destroying a thread that is still joinable
  // would end the process.
  for (auto& t : adders) t.join();
  for (const bool d : done) EXPECT_TRUE(d);
  EXPECT_EQ(count("qbwc_connections"), 1);
}

TEST_F(QbwcConnectionTest, RefusedSavesWriteNothing) {
  struct Case {
    std::string content;
    std::string password;
    std::string error;
  };
  // A password of only blanks counts as missing. In the address with an @, the part before it is
  // user information and the host is what follows, so the leading "localhost" does not earn the
  // exception for this computer.
  const std::vector<Case> cases = {
      {qwc_file("Shop", kUrl, "u"), "  \t ",
       "Validation error: Enter the password the program gave you with this .qwc file."},
      {qwc_file("Shop", kUrl, "u"), "",
       "Validation error: Enter the password the program gave you with this .qwc file."},
      {qwc_file("Shop", "http://shop.example/qbwc", "u"), "p",
       "Validation error: http://shop.example/qbwc isn't secure (http://). The Web Connector only "
       "connects over https:// except on this computer, and so does Velquorn."},
      {qwc_file("Shop", "http://localhost:80@evil.example/", "u"), "p",
       "Validation error: http://localhost:80@evil.example/ isn't secure (http://). The Web "
       "Connector only connects over https:// except on this computer, and so does Velquorn."},
      {"<Other/>", "p",
       "Validation error: This isn't a .qwc file (it should start with <QBWCXML>)."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("add_qbwc_connection", {{"content", c.content}, {"password", c.password}}),
              c.error)
        << c.content;
  // One count after the loop is enough, because a row saved by any of the cases would still be
  // there.
  EXPECT_EQ(count("qbwc_connections"), 0);
}

// Walks one connection through its updates, telling apart a value that is refused, cleared, kept
// or replaced.
TEST_F(QbwcConnectionTest, IntervalsAndPasswordsOfUpdates) {
  const auto added = add(qwc_file("Shop", kUrl, "u", "<Scheduler><RunEveryNMinutes>0"
                                                     "</RunEveryNMinutes></Scheduler>"),
                         "  spaced  ");
  const std::int64_t id = added["id"];
  EXPECT_EQ(added["run_every_minutes"], 0);  // as the file says; only a change is checked
  EXPECT_EQ(stored_password(id), "  spaced  ");  // as typed, with encryption off

  for (const int minutes : {0, -5})
    EXPECT_EQ(refused("update_qbwc_connection",
                      {{"id", id}, {"password", "x"}, {"runEveryMinutes", minutes}, {"isActive", false}}),
              "Validation error: Sync every 1 minute or more, or leave it blank.");
  // The refused request also carried a new password and switched the connection off. Neither may
  // be stored, so an update is applied whole or not at all.
  EXPECT_EQ(stored_password(id), "  spaced  ");
  EXPECT_EQ(integer("SELECT is_active FROM qbwc_connections WHERE id = ?1", id), 1);

  // Null minutes clear the interval, while a null password keeps the stored one. The next call
  // shows that an empty password keeps it too.
  EXPECT_EQ(update(id, nullptr, nullptr, true)["run_every_minutes"], nullptr);
  EXPECT_EQ(update(id, "", 5, true)["run_every_minutes"], 5);
  EXPECT_EQ(stored_password(id), "  spaced  ");
  // The password key may be left out altogether.
  ok("update_qbwc_connection", {{"id", id}, {"runEveryMinutes", 5}, {"isActive", true}});
  EXPECT_EQ(stored_password(id), "  spaced  ");

  // No update in this test clears a password, so the row is put in that state directly.
  exec("UPDATE qbwc_connections SET password = NULL");
  EXPECT_EQ(ok("list_qbwc_connections")[0]["has_password"], false);
  EXPECT_EQ(update(id, "fresh", 5, true)["has_password"], true);
  EXPECT_EQ(stored_password(id), "fresh");

  EXPECT_EQ(refused("update_qbwc_connection",
                    {{"id", 999}, {"password", "x"}, {"runEveryMinutes", 5}, {"isActive", true}}),
            "Not found: Web Connector connection 999 not found");
  EXPECT_EQ(count("qbwc_connections"), 1);
  // Deleting a connection that does not exist succeeds quietly, unlike updating one, which is
  // refused.
  EXPECT_EQ(ok("delete_qbwc_connection", {{"id", 999}}), nullptr);
  EXPECT_EQ(ok("delete_qbwc_connection", {{"id", id}}), nullptr);
  EXPECT_EQ(count("qbwc_connections"), 0);
}

TEST_F(QbwcConnectionTest, WithEncryptionOnThePasswordIsStoredEncrypted) {
  // Has to come before the add, since the password is encrypted at the moment it is saved.
  ASSERT_TRUE(credential_service::enable_encryption(*db, *session_key, "correct horse"));
  const std::int64_t id = add(qwc_file("Shop", kUrl, "u"), "program-issued")["id"];
  EXPECT_TRUE(stored_password(id).starts_with("ENC:")) << stored_password(id);
  // The prefix alone would not show that the value is usable, so it is also decrypted with the
  // same key and compared.
  EXPECT_EQ(credential_service::decrypt_if_encrypted(*db, *session_key, stored_password(id)),
            "program-issued");
  // An update takes its own path to the column and must encrypt as well.
  update(id, "changed", 15, true);
  EXPECT_TRUE(stored_password(id).starts_with("ENC:"));
}

TEST_F(QbwcConnectionTest, ListIsByNameInByteOrderAndNeverCarriesThePassword) {
  EXPECT_EQ(ok("list_qbwc_connections"), json::array());
  add(qwc_file("acme shop", kUrl, "a"), "secret-a");
  add(qwc_file("Zeta Store", kUrl, "z"), "secret-z");
  exec("UPDATE qbwc_connections SET password = '' WHERE username = 'a'");
  const auto list = ok("list_qbwc_connections");
  ASSERT_EQ(list.size(), 2u);
  // In byte order the capital Z (0x5A) sorts before the small a (0x61), so Zeta comes first, which
  // a list ignoring letter case would reverse.
  EXPECT_EQ(list[0]["app_name"], "Zeta Store");
  EXPECT_EQ(list[1]["app_name"], "acme shop");
  EXPECT_EQ(list[0]["has_password"], true);
  EXPECT_EQ(list[1]["has_password"], false);
  // Both passwords contain "secret", so one search of the whole answer covers them in any field.
  EXPECT_EQ(list.dump().find("secret"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& [k, v] : list[0].items()) keys.push_back(k);
  // The exact list makes a new column show up here before it reaches the page. The support
  // address, which reading a file reports, is not among the keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "app_name", "app_url", "app_id",
                                            "app_description", "username", "owner_id", "file_id",
                                            "has_password", "run_every_minutes", "is_active",
                                            "last_run_at", "last_status", "last_message",
                                            "created_at"}));
}

}  // namespace
}  // namespace velquorn::test
