// The application password, the lock flag of the run, and the dispatcher's lock gate.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "security_support.h"
#include "services/security/auth_service.h"
#include "services/security/password_hash.h"

namespace velquorn::test {
namespace {

class AuthTest : public SecurityTest {
 protected:
  json status() { return call("get_auth_status").value; }
  static json expect_status(bool enabled, bool authenticated, json hint) {
    return json{{"is_enabled", enabled}, {"is_authenticated", authenticated}, {"hint", hint}};
  }
  // The answer of a call as the program delivers it, through the dispatcher and its lock gate.
  static app::CommandReply through(app::Dispatcher& dispatcher, const char* name, json args) {
    std::promise<app::CommandReply> done;
    app::CommandCall c;
    c.name = name;
    c.payload = std::move(args);
    c.respond = [&](app::CommandReply r) { done.set_value(std::move(r)); };
    EXPECT_TRUE(dispatcher.dispatch_command(std::move(c)));
    return done.get_future().get();
  }
};

TEST_F(AuthTest, StateTransitions) {
  struct Step {
    const char* command;
    json args;
    std::optional<std::string> rejection;  // nullopt: the call succeeds with `answer`
    json answer;
    json status_after;  // the reply of get_auth_status afterwards
  };
  const json off = expect_status(false, true, nullptr);
  const std::vector<Step> steps = {
      {"get_auth_status", json::object(), std::nullopt, off, off},
      {"unlock_app", {{"password", "four"}},
       "Business rule violation: Password protection is not enabled", {}, off},
      {"lock_app", json::object(), std::nullopt, nullptr, off},  // nothing to lock
      {"disable_app_password", {{"password", "four"}}, "Not found: No password set", {}, off},
      {"change_app_password", {{"oldPassword", "four"}, {"newPassword", "fives"}},
       "Not found: No password set", {}, off},
      {"enable_app_password", {{"password", "abc"}, {"hint", nullptr}},
       "Validation error: Password must be at least 4 characters", {}, off},
      // Three characters of two bytes each are still three characters.
      {"enable_app_password", {{"password", "\xc3\xa4\xc3\xb6\xc3\xbc"}},
       "Validation error: Password must be at least 4 characters", {}, off},
      {"enable_app_password", {{"password", "four"}, {"hint", "a number"}}, std::nullopt, nullptr,
       expect_status(true, true, "a number")},
      {"lock_app", json::object(), std::nullopt, nullptr, expect_status(true, false, "a number")},
      {"unlock_app", {{"password", "Four"}}, std::nullopt, false,
       expect_status(true, false, "a number")},
      {"unlock_app", {{"password", "four"}}, std::nullopt, true,
       expect_status(true, true, "a number")},
      {"change_app_password", {{"oldPassword", "wrong"}, {"newPassword", "ab"}},
       "Validation error: Incorrect password", {}, expect_status(true, true, "a number")},
      {"change_app_password", {{"oldPassword", "four"}, {"newPassword", "ab"}},
       "Validation error: Password must be at least 4 characters", {},
       expect_status(true, true, "a number")},
      // Four characters, five bytes; a null hint removes the stored one.
      {"change_app_password",
       {{"oldPassword", "four"}, {"newPassword", "f\xc3\xbcnf"}, {"hint", nullptr}}, std::nullopt,
       nullptr, expect_status(true, true, nullptr)},
      {"lock_app", json::object(), std::nullopt, nullptr, expect_status(true, false, nullptr)},
      {"unlock_app", {{"password", "four"}}, std::nullopt, false,
       expect_status(true, false, nullptr)},
      {"disable_app_password", {{"password", "four"}}, "Validation error: Incorrect password", {},
       expect_status(true, false, nullptr)},
      // Disabling with the right password also lets the user in.
      {"disable_app_password", {{"password", "f\xc3\xbcnf"}}, std::nullopt, nullptr, off},
      {"disable_app_password", {{"password", "f\xc3\xbcnf"}}, "Not found: No password set", {},
       off},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << " " << s.command);
    auto r = call(s.command, s.args);
    if (s.rejection) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.text, *s.rejection);
    } else {
      EXPECT_TRUE(r.ok) << r.text;
      EXPECT_EQ(r.value, s.answer);
    }
    EXPECT_EQ(status(), s.status_after);
  }
  // Off again: the row is back to its seed state.
  EXPECT_EQ(sql_text(*db, "SELECT password_hash FROM auth_settings WHERE id = 1"), std::nullopt);
  EXPECT_EQ(sql_text(*db, "SELECT hint FROM auth_settings WHERE id = 1"), std::nullopt);
  EXPECT_EQ(sql_int(*db, "SELECT is_enabled FROM auth_settings WHERE id = 1"), 0);
}

TEST_F(AuthTest, StoredHashFormAndANewSaltEveryTime) {
  ASSERT_TRUE(call("enable_app_password", {{"password", "four"}, {"hint", "h"}}).ok);
  const auto first = sql_text(*db, "SELECT password_hash FROM auth_settings WHERE id = 1");
  ASSERT_TRUE(call("enable_app_password", {{"password", "four"}}).ok);
  const auto second = sql_text(*db, "SELECT password_hash FROM auth_settings WHERE id = 1");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const auto& phc : {*first, *second}) {
    EXPECT_EQ(phc.size(), 97u);
    EXPECT_TRUE(phc.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << phc;
    auto parsed = password_hash::parse(phc);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->salt.size(), 16u);
    EXPECT_EQ(parsed->output.size(), 32u);
    EXPECT_EQ(password_hash::verify(*parsed, "four").value_or(false), true);
  }
  // The second enable had no hint: the stored hint is gone.
  EXPECT_EQ(sql_text(*db, "SELECT hint FROM auth_settings WHERE id = 1"), std::nullopt);
  EXPECT_EQ(sql_int(*db, "SELECT is_enabled FROM auth_settings WHERE id = 1"), 1);
}

TEST_F(AuthTest, DamagedRows) {
  // An enabled flag other than 1 counts as off.
  sql(*db, "UPDATE auth_settings SET is_enabled = 2 WHERE id = 1");
  EXPECT_EQ(status(), expect_status(false, true, nullptr));

  // A stored hash that is not a PHC string: the parser's complaint, without a kind prefix.
  sql(*db, "UPDATE auth_settings SET is_enabled = 1, password_hash = 'not a hash' WHERE id = 1");
  auto r = call("unlock_app", {{"password", "four"}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.text.starts_with("Hash parse error: ")) << r.text;
  EXPECT_GT(r.text.size(), 18u);

  // The row gone: reads as off; disable has nothing to check against; enable makes the row again.
  sql(*db, "DELETE FROM auth_settings");
  EXPECT_EQ(status(), expect_status(false, true, nullptr));
  EXPECT_EQ(call("disable_app_password", {{"password", "four"}}).text,
            "Not found: Auth settings not found");
  EXPECT_EQ(call("unlock_app", {{"password", "four"}}).text,
            "Business rule violation: Password protection is not enabled");
  ASSERT_TRUE(call("enable_app_password", {{"password", "four"}, {"hint", ""}}).ok);
  EXPECT_EQ(status(), expect_status(true, true, ""));
}

// A settings row that cannot be read is a database failure, never "protection is off": only a
// row that is not there reads as no password.
TEST_F(AuthTest, AnUnreadableSettingsRowIsADatabaseError) {
  ASSERT_TRUE(call("enable_app_password", {{"password", "four"}, {"hint", ""}}).ok);
  sql(*db, "ALTER TABLE auth_settings RENAME TO auth_settings_away");
  for (const char* command : {"unlock_app", "disable_app_password"}) {
    auto r = call(command, {{"password", "four"}});
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.text,
              "Database error: The action could not be finished because of a fault inside "
              "Velquorn.")
        << command;
  }
  sql(*db, "ALTER TABLE auth_settings_away RENAME TO auth_settings");
}

TEST_F(AuthTest, AnUnreadableSettingsRowKeepsTheGateShut) {
  // No password and a readable row: open. The same with the row unreadable: shut, since the row
  // might hold a password. Once the right password was entered in this run, the gate stays open.
  EXPECT_FALSE(auth_service::app_locked(*db, *auth));
  sql(*db, "ALTER TABLE auth_settings RENAME TO auth_settings_away");
  EXPECT_TRUE(auth_service::app_locked(*db, *auth));
  sql(*db, "ALTER TABLE auth_settings_away RENAME TO auth_settings");
  ASSERT_TRUE(call("enable_app_password", {{"password", "four"}, {"hint", ""}}).ok);
  sql(*db, "ALTER TABLE auth_settings RENAME TO auth_settings_away");
  EXPECT_FALSE(auth_service::app_locked(*db, *auth));
  sql(*db, "ALTER TABLE auth_settings_away RENAME TO auth_settings");
}

TEST_F(AuthTest, LockGateRefusesAllButTheLockScreensCommands) {
  // One program's table: the lock commands beside another family.
  app::Dispatcher dispatcher(table, states, 2);
  auto dispatch = [&](const char* name, json args = json::object()) {
    return through(dispatcher, name, std::move(args));
  };

  EXPECT_TRUE(dispatch("get_encryption_status").ok);  // no password: nothing is locked
  ASSERT_TRUE(dispatch("enable_app_password", {{"password", "four"}}).ok);
  EXPECT_TRUE(dispatch("get_encryption_status").ok);  // the one who set it is let in
  ASSERT_TRUE(dispatch("lock_app").ok);
  EXPECT_TRUE(auth_service::app_locked(*db, *auth));

  auto refused = dispatch("get_encryption_status");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, std::string(app::kLockedText));
  EXPECT_FALSE(dispatch("disable_app_password", {{"password", "four"}}).ok);
  EXPECT_EQ(dispatch("get_auth_status").body,
            R"({"is_enabled":true,"is_authenticated":false,"hint":null})");
  EXPECT_EQ(dispatch("unlock_app", {{"password", "nope"}}).body, "false");
  EXPECT_EQ(dispatch("unlock_app", {{"password", "four"}}).body, "true");
  EXPECT_FALSE(auth_service::app_locked(*db, *auth));
  EXPECT_TRUE(dispatch("get_encryption_status").ok);
}

// The gate reads the password as it stands at each call: a password set, removed or the run
// locked, here or by another program on the same file, is seen by the very next call.
TEST_F(AuthTest, TheGateSeesEveryChangeAtTheNextCall) {
  app::Dispatcher dispatcher(table, states, 2);
  auto dispatch = [&](const char* name, json args = json::object()) {
    return through(dispatcher, name, std::move(args));
  };
  auto beside = db::Database::open_beside(db->file());
  ASSERT_TRUE(beside) << beside.error().message;
  auto phc = auth_service::hash_password("four");
  ASSERT_TRUE(phc);
  auto elsewhere = [&](const std::string& sql) {
    auto c = (*beside)->lock();
    ASSERT_TRUE(c.exec(sql));
  };
  const std::string set_elsewhere = "UPDATE auth_settings SET password_hash = '" + *phc + "', is_enabled = 1";
  const std::string removed_elsewhere = "UPDATE auth_settings SET password_hash = NULL, is_enabled = 0";

  struct Step {
    const char* what;
    std::function<void()> change;
    bool locked;
  };
  const Step steps[] = {
      {"no password", [] {}, false},
      {"set by another program", [&] { elsewhere(set_elsewhere); }, true},
      {"removed by another program", [&] { elsewhere(removed_elsewhere); }, false},
      {"set here", [&] { ASSERT_TRUE(dispatch("enable_app_password", {{"password", "four"}}).ok); }, false},
      {"locked here", [&] { ASSERT_TRUE(dispatch("lock_app").ok); }, true},
      {"unlocked here", [&] { ASSERT_EQ(dispatch("unlock_app", {{"password", "four"}}).body, "true"); }, false},
      {"removed here", [&] { ASSERT_TRUE(dispatch("disable_app_password", {{"password", "four"}}).ok); }, false},
      {"set again elsewhere, this run never having unlocked it", [&] {
         auth_service::lock(*auth);
         elsewhere(set_elsewhere);
       }, true},
      {"removed elsewhere while locked", [&] { elsewhere(removed_elsewhere); }, false},
  };
  for (const auto& s : steps) {
    s.change();
    // Twice: the second call finds nothing newly written and must still answer the same.
    for (int again = 0; again < 2; ++again) {
      const auto r = dispatch("get_encryption_status");
      EXPECT_EQ(!r.ok && r.body == app::kLockedText, s.locked) << s.what << ", call " << again + 1 << ": " << r.body;
    }
  }
}

// Wrong tries of the application password through its three commands share one back-off; a try
// during a wait is refused even with the right password, which is not looked at.
TEST_F(AuthTest, GuessingThePasswordIsSlowedDown) {
  PinnedClock pinned;
  const std::string back_off_1s = "Too many incorrect passwords. Try again in 1 second.";
  ASSERT_TRUE(call("enable_app_password", {{"password", "four"}}).ok);

  // Five free failures changing the password, a sixth, and then even the right one must wait.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(call("change_app_password", {{"oldPassword", "five"}, {"newPassword", "sixes"}}).text,
              "Validation error: Incorrect password");
  EXPECT_EQ(call("disable_app_password", {{"password", "four"}}).text, back_off_1s);
  EXPECT_EQ(sql_int(*db, "SELECT is_enabled FROM auth_settings WHERE id = 1"), 1);

  ASSERT_TRUE(call("lock_app").ok);
  pinned.advance(std::chrono::seconds(1));
  EXPECT_EQ(call("unlock_app", {{"password", "nope"}}).value, false);  // the seventh: 2 s
  auto refused = call("unlock_app", {{"password", "four"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Too many incorrect passwords. Try again in 2 seconds.");
  EXPECT_EQ(status(), expect_status(true, false, nullptr));

  pinned.advance(std::chrono::seconds(2));
  EXPECT_EQ(call("unlock_app", {{"password", "four"}}).value, true);
  // The right password started the count again: five free failures, and no wait after them.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(call("unlock_app", {{"password", "nope"}}).value, false);
  EXPECT_EQ(call("unlock_app", {{"password", "four"}}).value, true);
}

}  // namespace
}  // namespace velquorn::test
