// The host page's own user management: the five commands with their camelCase arguments, the
// services' rules behind them, and that a refused or failed call leaves the users as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/hosting/company_user_commands.h"
#include "services/security/password_hash.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// Runs the company user commands through the fixture's command table and checks each answer
// against what the database then holds. SetUp fills the table before freezing it, and create
// builds its arguments with create_args and hands back the new id, which the later calls pass as
// userId. Results are read two ways: users() goes through the list command, while verifies() reads
// the stored hash straight from the table. Refusals are compared by text, and the row counts that
// follow show whether a refused call left anything behind.
class CompanyUserCommands : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    register_company_user_commands(table);
    table.freeze();
  }
  // The outer keys are camelCase but the rows inside grants are snake_case, and both spellings
  // matter to the commands. The default is an explicit empty array, so the grants key is sent even
  // when a test gives none.
  static json create_args(std::string login, std::string name, std::string password, bool admin = false,
                          json grants = json::array()) {
    return {{"login", login}, {"displayName", name}, {"password", password}, {"isAdmin", admin}, {"grants", grants}};
  }
  // The same shape serves as an argument and as the expected form of a listed grant, so a changed
  // key has to change in both directions.
  static json grant(std::string area, bool read, bool write) {
    return {{"area", area}, {"can_read", read}, {"can_write", write}};
  }
  // The default password is exactly eight bytes, the shortest length the service accepts.
  std::int64_t create(std::string login, std::string name, std::string password = "12345678", bool admin = false,
                      json grants = json::array()) {
    return ok("create_company_user", create_args(login, name, password, admin, grants)).get<std::int64_t>();
  }
  json users() { return ok("list_company_users"); }
  std::vector<std::string> column(const json& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& u : list) out.push_back(u[key].get<std::string>());
    return out;
  }
  // False means either a wrong password or a stored text that doesn't parse as a hash, so a false
  // answer says little unless another password verifies against the same row. The id must exist,
  // because the looked-up text is dereferenced unchecked.
  bool verifies(std::int64_t id, std::string_view password) {
    auto parsed = password_hash::parse(*text("SELECT password_hash FROM users WHERE id = ?1", id));
    auto matched = parsed ? password_hash::verify(*parsed, password) : password_hash::Outcome<bool>(false);
    return matched && *matched;
  }
};

using Names = std::vector<std::string>;

TEST_F(CompanyUserCommands, CreationRefusalsWriteNothing) {
  create("ann", "Ann");
  const std::string dup = "Validation error: The sign-in name '{}' is already used.";
  struct Case {
    json args;
    std::string refusal;
  };
  // Both rows name an area that is accepted elsewhere and differ only in can_write, so it is the
  // repetition that gets the list refused, not an unknown area.
  const json dup_rows = json::array({grant("books", true, false), grant("books", true, true)});
  // The limits are tried just past their edge: 257 characters against 256, and seven bytes against
  // eight. Password length counts bytes, so "ééé" is six and too short. " ANN " is trimmed before
  // it is compared, then matches "ann" without regard to ASCII case, and the refusal quotes the
  // trimmed form. U+3000 is a wide space and counts as blank. Area names are case-sensitive, so
  // "Sales" is unknown though "sales" is not.
  const std::vector<Case> cases = {
      {create_args(" \t", "X", "12345678"), "Validation error: A user needs both a sign-in name and a display name."},
      {create_args("x", "\u3000", "12345678"), "Validation error: A user needs both a sign-in name and a display name."},
      {create_args(" ANN ", "Other Ann", "12345678"), "Validation error: The sign-in name 'ANN' is already used."},
      {create_args(std::string(257, 'l'), "Long", "12345678"), "Validation error: A sign-in name can be at most 256 characters."},
      {create_args("x", "X", "1234567"), "Validation error: The password must be at least 8 characters."},
      {create_args("x", "X", "ééé"), "Validation error: The password must be at least 8 characters."},
      {create_args("x", "X", "12345678", false, json::array({grant("books", true, true), grant("Sales", true, false)})),
       "Validation error: 'Sales' is not an area Velquorn has."},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("create_company_user", c.args), c.refusal) << c.args.dump();
  // A grant list naming one area twice fails at its second row, and takes the new user with it.
  const std::string failed = refused("create_company_user", create_args("cy", "Cy", "12345678", false, dup_rows));
  EXPECT_TRUE(failed.starts_with("Validation error: ")) << failed;
  // Every argument is required.
  json without_grants = create_args("x", "X", "12345678");
  without_grants.erase("grants");
  EXPECT_FALSE(call("create_company_user", without_grants).ok);
  // Only "ann" from the first line may remain; a half-made "cy" would raise this to two. The grant
  // count below must be zero although two of the refused lists began with a good "books" row.
  EXPECT_EQ(count("users"), 1);
  EXPECT_EQ(count("user_grants"), 0);
}

TEST_F(CompanyUserCommands, StoredTrimmedAndListedByDisplayNameInByteOrder) {
  // The grants are given with sales first, so that the listing below shows they are sorted by area
  // and not kept in the order given.
  const auto ann = create("  ann  ", " Ann ", "12345678", false,
                          json::array({grant("sales", false, true), grant("books", true, false)}));
  create("zed", "Zed");
  create("amy", "amy", "  1234  ");  // spaces count: eight bytes
  create("twin", "Zed", "éééé");      // four two-byte characters; display names may repeat
  // Exactly at the limit of 256 characters, one fewer than the refused name in the test above.
  create(std::string(256, 'l'), "Long");
  create("émile", "Émile");
  create("ÉMILE", "Émile 2");  // outside ASCII, case is not folded
  const json list = users();
  // Byte order puts capitals before small letters, so "Zed" precedes "amy", and "É" comes last
  // because its first UTF-8 byte is above all of ASCII. "Émile" precedes "Émile 2" as its prefix.
  // A case-blind or locale sort would place "amy" beside "Ann".
  EXPECT_EQ(column(list, "display_name"), (Names{"Ann", "Long", "Zed", "Zed", "amy", "Émile", "Émile 2"}));
  // The whole entry is compared, so an extra key in the reply, such as the password hash, would
  // fail here.
  EXPECT_EQ(list[0].dump(), json({{"id", ann}, {"login", "ann"}, {"display_name", "Ann"}, {"is_admin", false},
                                  {"is_active", true}, {"grants", json::array({grant("books", true, false), grant("sales", false, true)})}})
                                .dump());
  const std::string hash = *text("SELECT password_hash FROM users WHERE id = ?1", ann);
  // The prefix checked below takes 31 characters. The other 66 fit a 16-byte salt in 22 base64
  // characters, a dollar sign and a 32-byte hash in 43.
  EXPECT_EQ(hash.size(), 97u);
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(verifies(ann, "12345678"));
  // A fresh salt for every hash: equal passwords store different hashes.
  create("amy2", "amy 2", "  1234  ");
  EXPECT_EQ(integer("SELECT COUNT(DISTINCT password_hash) FROM users"), count("users"));
}

// One user exists throughout, so users()[0] and the SQL without a WHERE clause both mean that
// user. A second user here would make those reads ambiguous.
TEST_F(CompanyUserCommands, GrantsActiveFlagAndPassword) {
  const auto id = create("bo", "Bo", "first password", true, json::array({grant("payroll", true, true)}));
  const auto grants_of = [&] { return users()[0]["grants"]; };

  // Replaced whole, with the flag; a refused or failed replacement keeps what was there.
  EXPECT_EQ(refused("set_company_user_grants", {{"userId", id}, {"isAdmin", false}, {"grants", json::array({grant("bank", true, true)})}}),
            "Validation error: 'bank' is not an area Velquorn has.");
  // The call also sends isAdmin false and a good first row, so the checks below prove that both
  // the flag and the grants survive a failure partway.
  const json dup_rows = json::array({grant("sales", true, false), grant("sales", true, true)});
  EXPECT_TRUE(refused("set_company_user_grants", {{"userId", id}, {"isAdmin", false}, {"grants", dup_rows}})
                  .starts_with("Validation error: "));
  EXPECT_TRUE(users()[0]["is_admin"].get<bool>());
  EXPECT_EQ(grants_of(), json::array({grant("payroll", true, true)}));

  // A stamp far in the past makes the update visible even when everything runs within the same
  // second.
  exec("UPDATE users SET updated_at = '2000-01-01 00:00:00'");
  EXPECT_EQ(ok("set_company_user_grants", {{"userId", id}, {"isAdmin", false}, {"grants", json::array({grant("sales", false, true)})}}),
            nullptr);
  EXPECT_FALSE(users()[0]["is_admin"].get<bool>());
  EXPECT_EQ(grants_of(), json::array({grant("sales", false, true)}));
  EXPECT_NE(*text("SELECT updated_at FROM users"), "2000-01-01 00:00:00");
  // No user has id 999. With an empty list the call quietly answers null, but with a grant to
  // store it fails, and the count of one shows that no grant was left for that id.
  EXPECT_EQ(ok("set_company_user_grants", {{"userId", 999}, {"isAdmin", true}, {"grants", json::array()}}), nullptr);
  EXPECT_FALSE(call("set_company_user_grants", {{"userId", 999}, {"isAdmin", true}, {"grants", json::array({grant("sales", true, true)})}}).ok);
  EXPECT_EQ(count("user_grants"), 1);

  // The only administrator may be turned off; an unknown id changes nothing.
  EXPECT_EQ(ok("set_company_user_active", {{"userId", id}, {"isActive", false}}), nullptr);
  EXPECT_FALSE(users()[0]["is_active"].get<bool>());
  // The unknown id is sent the opposite flag, so an update that ignored the id would turn the real
  // user back on and show in the next check.
  EXPECT_EQ(ok("set_company_user_active", {{"userId", 999}, {"isActive", true}}), nullptr);
  EXPECT_FALSE(users()[0]["is_active"].get<bool>());

  // The length is checked first, whatever the id; a new password replaces the old.
  EXPECT_EQ(refused("change_company_user_password", {{"userId", id}, {"newPassword", "short"}}),
            "Validation error: The password must be at least 8 characters.");
  EXPECT_EQ(refused("change_company_user_password", {{"userId", 999}, {"newPassword", "short"}}),
            "Validation error: The password must be at least 8 characters.");
  // The refused change above must have left the old hash in place.
  EXPECT_TRUE(verifies(id, "first password"));
  EXPECT_EQ(ok("change_company_user_password", {{"userId", id}, {"newPassword", "second password"}}), nullptr);
  EXPECT_TRUE(verifies(id, "second password"));
  // This false is a real mismatch, since the line above has just verified another password against
  // the same stored hash.
  EXPECT_FALSE(verifies(id, "first password"));
  EXPECT_EQ(ok("change_company_user_password", {{"userId", 999}, {"newPassword", "long enough"}}), nullptr);
  EXPECT_EQ(count("users"), 1);
}

}  // namespace
}  // namespace velquorn::test
