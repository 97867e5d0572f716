// The administrators' user operations as a client reaches them: through the request gate with a
// signed-in session, on a real company database. Replies are compared as JSON values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "boundary/company_host_records.h"
#include "boundary/company_users.h"
#include "boundary/request.h"
#include "services/hosting/company_user_service.h"
#include "services/security/password_hash.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;
using boundary::RemoteSession;
namespace cus = company_user_service;

// Parsing into nlohmann::json, which keeps object members sorted by key, removes member order from
// the comparison. Where the order matters, a test has to check the keys itself.
nlohmann::json plain(const json& v) { return nlohmann::json::parse(v.dump()); }

// Sessions hold plain pointers to the database and to the host member. The host is declared before
// admin, so it is destroyed after the session that points to it.
class CompanyUsersRemote : public CompanyDbTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because session() copies the pointer held by db at the
    // moment it is called.
    CompanyDbTest::SetUp();
    admin = session(AreaGrants{true, 0x1F, 0x1F});
  }
  RemoteSession session(AreaGrants grants) {
    RemoteSession s;
    // User 77 has no row in users, as the later counts of 1 and 0 show. The rights in these tests
    // come from the grants set on the session.
    s.user_id = 77;
    s.display_name = "Remote";
    s.grants = grants;
    s.database = db.get();
    s.host = &host;
    return s;
  }
  static json request(std::string_view command, json args = nullptr) {
    json r = json{{"id", 5}, {"command", command}};
    // A null argument leaves the args member out of the request altogether, which is how
    // list_users is called in most places below.
    if (!args.is_null()) r["args"] = std::move(args);
    return r;
  }
  // The reply's `ok` or `err` member.
  json ask(RemoteSession& s, std::string_view command, json args = nullptr) {
    const json reply = json::parse(boundary::answer_request(s, request(command, std::move(args)).dump()));
    EXPECT_EQ(reply["id"], 5);
    // The err member is wrapped again, so a refusal has the same shape as the value err() builds.
    // A successful call with nothing to return gives null, which is why the tests compare with
    // nullptr.
    return reply.contains("ok") ? reply["ok"] : json{{"err", reply["err"]}};
  }
  std::int64_t users() { return query_int(*db, "SELECT COUNT(*) FROM users"); }
  std::int64_t grant_rows() { return query_int(*db, "SELECT COUNT(*) FROM user_grants"); }

  boundary::CompanyHostRecords host;
  RemoteSession admin;
};

json err(std::string_view code, std::string_view message) {
  return json{{"err", {{"code", code}, {"message", message}}}};
}

TEST_F(CompanyUsersRemote, AnAdministratorCreatesListsAndChangesUsers) {
  // Only the required three: an active non-administrator without grants, the id a bare number.
  const json id = ask(admin, "create_user", {{"login", " kim "}, {"display_name", " Kim Lee "}, {"password", "long enough"}});
  ASSERT_TRUE(id.is_number_integer()) << id.dump();
  // The arguments are a bare string that no argument list could match. The list is answered all
  // the same, so this command does not depend on what is sent with it.
  const json listed = ask(admin, "list_users", "anything");
  // The login " kim " and the name " Kim Lee " come back without their outer spaces, so the stored
  // values are the trimmed ones.
  EXPECT_EQ(plain(listed), plain(json::parse(fmt::format(
                               R"([{{"id":{},"login":"kim","display_name":"Kim Lee","is_admin":false,"is_active":true,"grants":[]}}])",
                               id.get<std::int64_t>()))));
  std::vector<std::string> keys;
  // The comparison above ignores member order, so the keys are collected here in the order the
  // reply has them.
  for (auto it = listed[0].begin(); it != listed[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "login", "display_name", "is_admin", "is_active", "grants"}));

  // Grants replaced whole; without is_admin the flag is cleared.
  ASSERT_EQ(ask(admin, "set_user_grants", {{"user_id", id}, {"is_admin", true}}), nullptr);
  EXPECT_TRUE(ask(admin, "list_users")[0]["is_admin"].get<bool>());
  // The sales entry may write but not read. The flags must come back as given, although a session
  // built from such a row gets the read right as well.
  const json grants = json::array({{{"area", "sales"}, {"can_read", false}, {"can_write", true}},
                                   {{"area", "books"}, {"can_read", true}, {"can_write", false}}});
  // The call leaves is_admin out after the previous one set it to true, so the check below can
  // tell a cleared flag from one that was kept.
  ASSERT_EQ(ask(admin, "set_user_grants", {{"user_id", id}, {"grants", grants}}), nullptr);
  const json after = ask(admin, "list_users")[0];
  EXPECT_FALSE(after["is_admin"].get<bool>());
  // The entries were sent as sales, books and are expected as books, sales.
  EXPECT_EQ(plain(after["grants"]), plain(json::array({grants[1], grants[0]}))) << "by area name, flags as given";

  ASSERT_EQ(ask(admin, "set_user_active", {{"user_id", id}, {"is_active", false}}), nullptr);
  EXPECT_FALSE(ask(admin, "list_users")[0]["is_active"].get<bool>());

  const std::string old_hash = *query_text(*db, "SELECT password_hash FROM users");
  ASSERT_EQ(ask(admin, "change_user_password", {{"user_id", id}, {"new_password", "another one"}}), nullptr);
  // The user was stored as "kim", so this lookup also shows that the sign-in ignores ASCII case.
  // The outer result tells whether the query worked and the inner one whether a user was found.
  const auto user = cus::find_user_for_sign_in(*db, "KIM");
  ASSERT_TRUE(user && *user);
  EXPECT_NE((*user)->password_hash, old_hash);
  auto parsed = password_hash::parse((*user)->password_hash);
  ASSERT_TRUE(parsed);
  // Both passwords are tried against the new hash: the new one must match and the old one must
  // not. Comparing with an Outcome holding a bool keeps a failed verification from passing as a
  // mismatch.
  EXPECT_EQ(password_hash::verify(*parsed, "another one"), password_hash::Outcome<bool>(true));
  EXPECT_EQ(password_hash::verify(*parsed, "long enough"), password_hash::Outcome<bool>(false));
}

TEST_F(CompanyUsersRemote, RefusalsAnswerBeforeAnythingIsWritten) {
  const json id = ask(admin, "create_user", {{"login", "ann"}, {"display_name", "Ann"}, {"password", "12345678"}});
  ASSERT_TRUE(id.is_number_integer());
  // The same area appears twice, so the failure comes at the second entry, when earlier statements
  // of the call may already have run. The cases that use it check that those are undone.
  const json dup_sales = json::array({{{"area", "sales"}, {"can_read", true}, {"can_write", false}},
                                      {{"area", "sales"}, {"can_read", true}, {"can_write", true}}});
  struct Case {
    const char* command;
    json args;
    json reply;  // err only; the code decides the check of the message when it is null
  };
  // Several cases aim at users that do not exist, such as 7, because the arguments are refused
  // before the id matters. "ANN " clashes with the stored "ann" once it is trimmed and compared
  // without case, and the message quotes the trimmed form.
  const std::vector<Case> cases = {
      {"create_user", {{"display_name", "X"}, {"password", "12345678"}}, err("invalid_args", "missing field `login`")},
      {"create_user", {{"login", "x"}, {"display_name", "X"}, {"password", "12345678"}, {"grants", {{{"area", "sales"}, {"can_write", true}}}}},
       err("invalid_args", "missing field `can_read`")},
      {"set_user_active", {{"user_id", "7"}, {"is_active", true}}, err("invalid_args", "invalid type: string \"7\", expected i64")},
      {"set_user_active", {{"user_id", 7}}, err("invalid_args", "missing field `is_active`")},
      {"change_user_password", {{"user_id", 7}}, err("invalid_args", "missing field `new_password`")},
      {"set_user_grants", json::object(), err("invalid_args", "missing field `user_id`")},
      {"create_user", {{"login", "  "}, {"display_name", "X"}, {"password", "12345678"}},
       err("validation", "Validation error: A user needs both a sign-in name and a display name.")},
      {"create_user", {{"login", "ANN "}, {"display_name", "Other"}, {"password", "12345678"}},
       err("validation", "Validation error: The sign-in name 'ANN' is already used.")},
      {"create_user", {{"login", std::string(257, 'a')}, {"display_name", "Long"}, {"password", "12345678"}},
       err("validation", "Validation error: A sign-in name can be at most 256 characters.")},
      {"create_user", {{"login", "bo"}, {"display_name", "Bo"}, {"password", "1234567"}},
       err("validation", "Validation error: The password must be at least 8 characters.")},
      {"create_user", {{"login", "bo"}, {"display_name", "Bo"}, {"password", "12345678"}, {"grants", {{{"area", "Sales"}, {"can_read", true}, {"can_write", false}}}}},
       err("validation", "Validation error: 'Sales' is not an area Velquorn has.")},
      {"set_user_grants", {{"user_id", id}, {"is_admin", true}, {"grants", {{{"area", "none"}, {"can_read", true}, {"can_write", true}}}}},
       err("validation", "Validation error: 'none' is not an area Velquorn has.")},
      {"change_user_password", {{"user_id", 999}, {"new_password", "short"}},
       err("validation", "Validation error: The password must be at least 8 characters.")},
      // A statement that fails part-way undoes the call's earlier ones.
      {"create_user", {{"login", "cy"}, {"display_name", "Cy"}, {"password", "12345678"}, {"grants", dup_sales}}, nullptr},
      {"set_user_grants", {{"user_id", id}, {"is_admin", true}, {"grants", dup_sales}}, nullptr},
      {"set_user_grants", {{"user_id", 999}, {"grants", {dup_sales[0]}}}, nullptr},
  };
  // The state is recorded after Ann is created, so the comparisons cover her name, flags and
  // grants as well as the absence of new users.
  const json before = ask(admin, "list_users");
  // The listing does not include the password hash, so it is read separately and compared after
  // the loop.
  const std::string hash_before = *query_text(*db, "SELECT password_hash FROM users");
  for (const auto& c : cases) {
    const json got = ask(admin, c.command, c.args);
    const std::string what = std::string(c.command) + " " + c.args.dump();
    ASSERT_TRUE(got.is_object() && got.contains("err")) << what << " answered " << got.dump();
    // A case without an expected reply is checked for the validation code and the start of the
    // message, not for its full text.
    if (c.reply.is_null()) {
      EXPECT_EQ(got["err"]["code"], "validation") << what;
      EXPECT_TRUE(got["err"]["message"].get<std::string>().starts_with("Validation error: "))
          << what << got.dump();
    } else {
      EXPECT_EQ(plain(got), plain(c.reply)) << what;
    }
    // The list is compared inside the loop, so a failure names the call that changed something.
    EXPECT_EQ(plain(ask(admin, "list_users")), plain(before)) << what;
  }
  EXPECT_EQ(users(), 1);
  EXPECT_EQ(*query_text(*db, "SELECT password_hash FROM users"), hash_before);

  // Ids that match no user: the updates answer null and change nothing.
  EXPECT_EQ(ask(admin, "set_user_active", {{"user_id", 999}, {"is_active", false}}), nullptr);
  EXPECT_EQ(ask(admin, "change_user_password", {{"user_id", 999}, {"new_password", "long enough"}}), nullptr);
  // Without grants an unknown user is answered null, while the last case above shows that the same
  // user with one grant is refused.
  EXPECT_EQ(ask(admin, "set_user_grants", {{"user_id", 999}}), nullptr);
  EXPECT_EQ(plain(ask(admin, "list_users")), plain(before));
  // The grant rows are counted directly, because a row left behind for a user that does not exist
  // would not appear in the list of users.
  EXPECT_EQ(grant_rows(), 0);
}

TEST_F(CompanyUsersRemote, OnlyAnAdministratorReachesThem) {
  const std::uint8_t all = 0x1F;
  // This session has the full masks for reading and writing but not the administrator flag, so
  // area rights alone must not open these operations.
  auto everything = session(AreaGrants{false, all, all});
  auto nothing = session(AreaGrants{});
  // One object holds the members the five operations need, so a missing field cannot be the reason
  // for a refusal.
  const json args = {{"login", "zed"}, {"display_name", "Zed"}, {"password", "12345678"}, {"user_id", 1},
                     {"is_active", false}, {"new_password", "12345678"}};
  for (auto* who : {&everything, &nothing})
    for (const char* op : {"list_users", "create_user", "set_user_grants", "set_user_active", "change_user_password"})
      EXPECT_EQ(plain(ask(*who, op, args)), plain(err("not_permitted", "Only an administrator can do that."))) << op;
  // The count confirms that the refused create_user calls stored nothing, in addition to their
  // replies.
  EXPECT_EQ(users(), 0);
}

TEST_F(CompanyUsersRemote, TheRightsTheRowsGiveASession) {
  using G = cus::GrantRecord;
  constexpr auto b = AreaGrants::bit;
  struct Case {
    bool admin;
    std::vector<G> rows;
    AreaGrants want;
  };
  // An administrator gets full masks without any rows. For others, write brings read with it:
  // sales with write alone sets both sales bits, while payroll with read alone sets just the read
  // bit. "Sales" and "none" match no area, and banking with both flags false adds nothing.
  const Case cases[] = {
      {true, {}, {true, 0x1F, 0x1F}},
      {false, {}, {false, 0, 0}},
      {false, {{"sales", false, true}}, {false, b(Area::sales), b(Area::sales)}},
      {false, {{"payroll", true, false}, {"books", true, true}},
       {false, static_cast<std::uint8_t>(b(Area::payroll) | b(Area::books)), b(Area::books)}},
      {false, {{"Sales", true, true}, {"none", true, true}, {"banking", false, false}}, {false, 0, 0}},
  };
  for (const auto& c : cases) {
    const AreaGrants got = boundary::area_grants(c.admin, c.rows);
    EXPECT_EQ(got.admin, c.want.admin);
    EXPECT_EQ(got.read, c.want.read);
    EXPECT_EQ(got.write, c.want.write);
  }
}

TEST_F(CompanyUsersRemote, WhatTheSignInAndTheRequestLoopRead) {
  // The login is stored trimmed and starts with a capital letter outside ASCII, which the next
  // lookup tries in lower case.
  auto id = cus::insert_user(*db, "  Émile ", "Émile", "12345678", false, {{"sales", true, false}});
  ASSERT_TRUE(id) << id.error().to_string();
  // ASCII case is ignored, other letters are not.
  auto found = cus::find_user_for_sign_in(*db, " émile");
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found) << "É and é differ outside ASCII";
  // Since the two spellings count as different names, this second user is accepted and not refused
  // as a duplicate.
  ASSERT_TRUE(cus::insert_user(*db, "émile", "Second", "12345678", false, {}));
  auto upper = cus::insert_user(*db, "root", "Root", "12345678", true, {});
  ASSERT_TRUE(upper);
  // The lookup trims a tab as well as spaces and ignores ASCII case, so "\tROOT " finds "root".
  found = cus::find_user_for_sign_in(*db, "\tROOT ");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, *upper);
  EXPECT_TRUE((*found)->is_admin);
  EXPECT_TRUE((*found)->is_active);
  EXPECT_EQ((*found)->password_hash.size(), 97u);

  ASSERT_TRUE(cus::update_user_active(*db, *id, false));
  // A user switched off is still found here, with the grants intact. The caller has to look at
  // is_active, because being found does not mean being allowed in.
  auto standing = cus::load_user_standing(*db, *id);
  ASSERT_TRUE(standing && *standing);
  EXPECT_FALSE((*standing)->is_active);
  EXPECT_FALSE((*standing)->is_admin);
  EXPECT_EQ((*standing)->grants, (std::vector<cus::GrantRecord>{{"sales", true, false}}));
  auto gone = cus::load_user_standing(*db, 4242);
  // A missing user is not an error: the call succeeds and the value inside it is empty.
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);

  EXPECT_FALSE(cus::login_too_long(std::string(256, 'x')));
  // Outer spaces are not counted: this text has 260 characters but 256 after trimming, which is
  // the longest allowed.
  EXPECT_FALSE(cus::login_too_long("  " + std::string(256, 'x') + "  "));
  EXPECT_TRUE(cus::login_too_long(std::string(257, 'x')));
  std::string wide;
  // Each é takes two bytes in UTF-8, so the text has 512 bytes but 256 characters. It passes, and
  // one more letter makes 257 and fails.
  for (int i = 0; i < 256; ++i) wide += "é";
  EXPECT_FALSE(cus::login_too_long(wide)) << "characters, not bytes";
  EXPECT_TRUE(cus::login_too_long(wide + "é"));
}

}  // namespace
}  // namespace velquorn::test
