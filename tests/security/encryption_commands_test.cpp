// The encryption password's commands: their state transitions, the stored hash, and what becomes
// of every protected value when encryption is switched on, its password changed, or switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "security_support.h"

namespace velquorn::test {
namespace {

namespace cs = credential_service;

// The settings row as the tests look at it.
struct Row {
  // SQLite has no boolean type, so this is the raw integer; the tests compare it with 1 and 0.
  std::int64_t enabled;
  // nullopt stands for a NULL column, the state expected of both whenever encryption is off.
  std::optional<std::string> salt, hash;
};

class EncryptionCommandsTest : public SecurityTest {
 protected:
  // Reads straight from the table rather than through get_encryption_status, so a status that
  // disagrees with the stored row shows up.
  Row row() {
    return {sql_int(*db, "SELECT encryption_enabled FROM encryption_settings WHERE id = 1"),
            sql_text(*db, "SELECT key_salt FROM encryption_settings WHERE id = 1"),
            sql_text(*db, "SELECT key_hash FROM encryption_settings WHERE id = 1")};
  }
};

// The steps run against one company, each starting from the state the step before it left. Moving
// or inserting a step changes what the later ones must expect.
TEST_F(EncryptionCommandsTest, StateTransitions) {
  struct Step {
    const char* command;
    json args;
    std::optional<std::string> rejection;  // nullopt: the call succeeds
    json answer;                           // on success
    // This and held_after are checked after refused steps too, where they repeat the state of the
    // step before.
    bool enabled_after;
    std::optional<std::string> held_after;
  };
  // A hex escape takes in every hex digit that follows it; this literal works because the letters
  // after the two escapes, s and r, are not hex digits.
  const std::string first = "p\xc3\xa4ssw\xc3\xb6rd";  // 8 characters, 10 bytes
  // Seven times "\xc3\xa4" is 7 characters in 14 bytes and is refused, so the minimum counts
  // characters, not bytes. The step with "wrong-one" and "abc" breaks two rules and expects
  // "Invalid password": the current password is checked before the length of the new one. Three
  // steps give a wrong password while encryption is on, which stays within the five free failures,
  // so no step runs into the back-off.
  const std::vector<Step> steps = {
      {"verify_encryption_password", {{"password", "anything"}}, "Encryption not enabled", {},
       false, std::nullopt},
      {"change_encryption_password",
       {{"currentPassword", "anything"}, {"newPassword", "new-password"}},
       "Encryption not enabled", {}, false, std::nullopt},
      {"disable_encryption", {{"password", "anything"}}, "Encryption not enabled", {}, false,
       std::nullopt},
      {"enable_encryption", {{"password", "7-chars"}}, "Password must be at least 8 characters",
       {}, false, std::nullopt},
      {"enable_encryption", {{"password", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"}},
       "Password must be at least 8 characters", {}, false, std::nullopt},
      {"enable_encryption", {{"password", first}}, std::nullopt, nullptr, true, first},
      {"change_encryption_password", {{"currentPassword", "wrong-one"}, {"newPassword", "abc"}},
       "Invalid password", {}, true, first},
      {"change_encryption_password", {{"currentPassword", first}, {"newPassword", "short"}},
       "New password must be at least 8 characters", {}, true, first},
      {"change_encryption_password",
       {{"currentPassword", first}, {"newPassword", "second-password"}}, std::nullopt, nullptr,
       true, "second-password"},
      {"verify_encryption_password", {{"password", first}}, "Invalid password", {}, true,
       "second-password"},
      {"disable_encryption", {{"password", first}}, "Invalid password", {}, true,
       "second-password"},
      {"verify_encryption_password", {{"password", "second-password"}}, std::nullopt, true, true,
       "second-password"},
      {"disable_encryption", {{"password", "second-password"}}, std::nullopt, nullptr, false,
       std::nullopt},
  };
  // Empty until the first enable, so the comparison with it holds there and first says something
  // at the change of password.
  std::optional<std::string> last_hash;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << " " << s.command);
    // Taken before the call, as the baseline a refused step is compared with.
    const Row before = row();
    auto r = call(s.command, s.args);
    if (s.rejection) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.text, *s.rejection);
      const Row after = row();  // a refusal changes nothing
      EXPECT_EQ(after.enabled, before.enabled);
      EXPECT_EQ(after.salt, before.salt);
      EXPECT_EQ(after.hash, before.hash);
    } else {
      EXPECT_TRUE(r.ok) << r.text;
      // A nullptr answer in the table is JSON null, what a command without a result returns; a
      // successful verify returns true.
      EXPECT_EQ(r.value, s.answer);
    }
    // Read again for both outcomes, because the checks from here on apply to refused and
    // successful steps alike.
    const Row now = row();
    EXPECT_EQ(now.enabled, s.enabled_after ? 1 : 0);
    EXPECT_EQ(held(), s.held_after);
    auto status = call("get_encryption_status").value;
    EXPECT_EQ(status["enabled"], s.enabled_after);
    EXPECT_EQ(status["key_set"], s.enabled_after);
    if (s.enabled_after) {
      // The hash of the held password with the salt in key_salt, in the fixed PHC form.
      ASSERT_TRUE(now.salt && now.hash);
      // 22 characters of unpadded base64 carry 16 bytes: 128 bits at 6 bits a character, rounded
      // up.
      EXPECT_EQ(now.salt->size(), 22u);
      // 97 is 31 characters of algorithm and parameters up to and including the "$" before the
      // salt, 22 of salt, one more "$", and 43 of digest.
      EXPECT_EQ(now.hash->size(), 97u);
      // The digest starts at 31 + 22 + 1 = 54. The expected text borrows its tail from the stored
      // hash, so this compares just the first 54 characters: the parameters, and that the salt
      // inside the hash is the one in key_salt.
      EXPECT_EQ(*now.hash, "$argon2id$v=19$m=19456,t=2,p=1$" + *now.salt + "$" +
                               now.hash->substr(54));
      // A tail that is not valid base64 becomes an empty string here and fails on its size. The 43
      // characters must decode to the 32 bytes of the digest.
      EXPECT_EQ(base64::decode_unpadded(now.hash->substr(54)).value_or("").size(), 32u);
      // A verify succeeds without writing, so its hash equals the last one and is left out. The
      // command is made a string because comparing two const char* would compare addresses.
      if (!s.rejection && std::string(s.command) != "verify_encryption_password") {
        EXPECT_NE(now.hash, last_hash);  // a new salt and hash on every enable and change
      }
      // Also set after refusals and verifies, which is harmless as they leave the hash alone.
      last_hash = now.hash;
    } else {
      // Switching off must clear the salt and the hash, not just the flag; the steps before the
      // first enable expect the same NULLs.
      EXPECT_EQ(now.salt, std::nullopt);
      EXPECT_EQ(now.hash, std::nullopt);
    }
  }
}

// Encryption is off here, yet the answer is about the arguments and not "Encryption not enabled":
// decoding comes before the command looks at any state.
TEST_F(EncryptionCommandsTest, ArgumentsAreDecodedByTheirKeys) {
  auto missing = call("change_encryption_password", {{"currentPassword", "x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text,
            "invalid args `newPassword` for command `change_encryption_password`: command "
            "change_encryption_password missing required key newPassword");
  // A number where text is expected is refused, not converted.
  auto wrong = call("decrypt_value", {{"password", 12}, {"ciphertext", "x"}});
  EXPECT_FALSE(wrong.ok);
  // Just the beginning is compared; what follows the colon is the decoder's own wording.
  EXPECT_TRUE(wrong.text.starts_with("invalid args `password` for command `decrypt_value`: "));
}

// The two commands derive a key from the typed password and the stored salt. They look at neither
// the enabled flag nor the stored hash, so they work while encryption is off.
TEST_F(EncryptionCommandsTest, EncryptAndDecryptValueNeedOnlyASalt) {
  auto off = call("encrypt_value", {{"password", "any"}, {"plaintext", "x"}});
  EXPECT_FALSE(off.ok);
  EXPECT_TRUE(off.text.starts_with("Failed to get salt: ")) << off.text;

  // Sets the salt alone, leaving the flag at 0 and the hash NULL. "some-password" below was
  // therefore never set anywhere and there is nothing to check it against.
  sql(*db, "UPDATE encryption_settings SET key_salt = 'c2FsdHNhbHRzYWx0c2FsdA' WHERE id = 1");
  auto body = call("encrypt_value", {{"password", "some-password"}, {"plaintext", "hello"}});
  ASSERT_TRUE(body.ok) << body.text;
  // Fatal, since get<std::string>() throws on a value that is not a string.
  ASSERT_TRUE(body.value.is_string());
  const std::string b = body.value.get<std::string>();
  // The command returns the bare body. The "ENC:" mark belongs to values stored in the protected
  // columns, and decrypt_value refuses a body that still carries it.
  EXPECT_FALSE(b.starts_with("ENC:"));
  EXPECT_EQ(call("decrypt_value", {{"password", "some-password"}, {"ciphertext", b}}).value,
            "hello");
  auto prefixed = call("decrypt_value", {{"password", "some-password"}, {"ciphertext", "ENC:" + b}});
  EXPECT_FALSE(prefixed.ok);
  EXPECT_TRUE(prefixed.text.starts_with("Invalid ciphertext format: ")) << prefixed.text;
  auto wrong = call("decrypt_value", {{"password", "other-password"}, {"ciphertext", b}});
  // One text covers both causes because a failed GCM tag does not tell a wrong key from altered
  // data.
  EXPECT_EQ(wrong.text, "Decryption failed - invalid password or corrupted data");
  EXPECT_EQ(held(), std::nullopt);  // neither command touches the held password
}

// The encryption password's checks share one back-off of their own: verifying, changing,
// switching off and decrypting with a typed password.
TEST_F(EncryptionCommandsTest, GuessingThePasswordIsSlowedDown) {
  // Must come before the first check. On the running clock the time spent deriving keys could use
  // up the one-second wait, and the refusals below would turn into answers.
  PinnedClock pinned;
  ASSERT_TRUE(call("enable_encryption", {{"password", "right-password"}}).ok);
  auto sealed = call("encrypt_value", {{"password", "right-password"}, {"plaintext", "secret"}});
  ASSERT_TRUE(sealed.ok) << sealed.text;

  EXPECT_EQ(call("verify_encryption_password", {{"password", "guess-1"}}).text, "Invalid password");
  EXPECT_EQ(call("change_encryption_password",
                 {{"currentPassword", "guess-2"}, {"newPassword", "new-password"}}).text,
            "Invalid password");
  EXPECT_EQ(call("disable_encryption", {{"password", "guess-3"}}).text, "Invalid password");
  // These three bring the count to six over four commands. Five failures are free and the sixth
  // starts a wait of one second; the sixth is itself still checked and gets the ordinary answer.
  for (const char* guess : {"guess-4", "guess-5", "guess-6"})
    EXPECT_EQ(call("decrypt_value", {{"password", guess}, {"ciphertext", sealed.value}}).text,
              "Decryption failed - invalid password or corrupted data");
  const std::string wait = "Too many incorrect passwords. Try again in 1 second.";
  // Even the right password is turned away during the wait, otherwise a guesser would learn from
  // the different answer that it was right.
  EXPECT_EQ(call("verify_encryption_password", {{"password", "right-password"}}).text, wait);
  EXPECT_EQ(
      call("decrypt_value", {{"password", "right-password"}, {"ciphertext", sealed.value}}).text,
      wait);
  EXPECT_EQ(row().enabled, 1);

  // Exactly the length of the wait: a try is let through at its end, not just after it.
  pinned.advance(std::chrono::seconds(1));
  EXPECT_EQ(call("verify_encryption_password", {{"password", "right-password"}}).value, true);
  // The application password keeps a count of its own.
  EXPECT_EQ(auth->backoff.failures(), 0);
  // Zero for another reason than the count above: six failures were recorded here and the
  // successful verify cleared them.
  EXPECT_EQ(session_key->backoff.failures(), 0);
}

// The row in accountant_copy is what makes the company a copy. Encryption is off, so disable and
// change would otherwise answer "Encryption not enabled"; getting the rule violation instead shows
// that the copy is checked first.
TEST_F(EncryptionCommandsTest, RefusedInAnAccountantsCopy) {
  sql(*db, "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
           "VALUES (1, 'Acme Ltd', '2024-05-01', '2.2.3')");
  for (const char* command : {"enable_encryption", "disable_encryption"}) {
    auto r = call(command, {{"password", "long-enough"}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.starts_with("Business rule violation: This is an accountant's copy of Acme "
                                   "Ltd"))
        << r.text;
  }
  auto change = call("change_encryption_password",
                     {{"currentPassword", "x"}, {"newPassword", "long-enough"}});
  EXPECT_TRUE(change.text.starts_with("Business rule violation: ")) << change.text;
  EXPECT_EQ(sql_int(*db, "SELECT encryption_enabled FROM encryption_settings"), 0);
  // Reading and proving are not changes.
  EXPECT_TRUE(call("get_encryption_status").ok);
  // Verifying gets past the copy check and reaches its usual answer for a company without
  // encryption.
  EXPECT_EQ(call("verify_encryption_password", {{"password", "x"}}).text,
            "Encryption not enabled");
}

// --- every protected value follows the password -------------------------------------------------

struct Cell {
  // Table and column are put into SQL text as they are, so they must be fixed names from this
  // file.
  const char* table;
  const char* column;
  std::int64_t id;
};

// Starts each test with encryption off and every protected column filled in the clear by plain
// SQL, so that what the commands do to the values can be compared with originals().
class ProtectedValuesTest : public EncryptionCommandsTest {
 protected:
  void SetUp() override {
    // Has to run first: it sets up the company and registers the commands that everything below
    // relies on.
    EncryptionCommandsTest::SetUp();
    // put() is an UPDATE and would change nothing without a row to hit. OR IGNORE keeps a row 1
    // that is already there.
    for (const char* single :
         {"email_settings", "payment_settings", "direct_deposit_settings"})
      sql(*db, std::string("INSERT OR IGNORE INTO ") + single + " (id) VALUES (1)");
    // The 'x' is a filler that the loop over originals() replaces.
    sql(*db, "INSERT OR IGNORE INTO simplefin_connection (id, access_url) VALUES (1, 'x')");
    sql(*db, "INSERT INTO employees (id, first_name, last_name, pay_rate) VALUES "
             "(1, 'Ann', 'Lee', 20), (2, 'Bo', 'Kim', 21)");
    sql(*db, "INSERT INTO qbwc_connections (id, app_name, app_url, username) VALUES "
             "(1, 'A', 'https://a', 'u1'), (2, 'B', 'https://b', 'u2')");
    // Vendor 1 is a sole proprietor, whose tax ID is a social security number; vendor 2's is an
    // employer number, which stays in the clear whatever encryption does.
    sql(*db, "INSERT INTO vendors (id, company_name, is_active, tax_id_type, tax_id) VALUES "
             "(1, 'Pat Sole', 1, 'ssn', NULL), (2, 'Corp Inc', 1, 'ein', '12-3456789')");
    for (const auto& [cell, text] : originals()) put(cell, text);
    // Employee 2: NULL bank numbers and an empty SSN stay as they are.
    sql(*db, "UPDATE employees SET ssn_encrypted = '' WHERE id = 2");
  }

  // The one list that seeding, snapshots and checks all walk. A new protected column needs an
  // entry here and a row in SetUp. Each text must occur nowhere else in the company file, because
  // one test searches the raw bytes for it. Two qbwc_connections rows make sure that a rewrite
  // covers more than the first row of a table.
  static std::vector<std::pair<Cell, std::string>> originals() {
    return {
        {{"email_settings", "smtp_password", 1}, "smtp p\xc3\xa4ss"},
        {{"payment_settings", "stripe_secret_key", 1}, "sk_live_abc"},
        {{"payment_settings", "stripe_webhook_secret", 1}, "whsec_123"},
        {{"simplefin_connection", "access_url", 1}, "https://user:pw@bridge.example/simplefin"},
        {{"qbwc_connections", "password", 1}, "qbwc-one"},
        {{"qbwc_connections", "password", 2}, "qbwc-two"},
        {{"employees", "ssn_encrypted", 1}, "123-45-6789"},
        {{"employees", "bank_routing_number", 1}, "021000021"},
        {{"employees", "bank_account_number", 1}, "000123456789"},
        {{"direct_deposit_settings", "offset_account", 1}, "9876543210"},
        {{"vendors", "tax_id", 1}, "234-56-7890"},
    };
  }

  // SQL parameters can stand for values but not for names, so the table and column are formatted
  // in while the text and id are bound.
  void put(const Cell& c, const std::string& text) {
    auto conn = db->lock();
    auto st = conn.prepare(fmt::format("UPDATE {} SET {} = ?1 WHERE id = ?2", c.table, c.column));
    ASSERT_TRUE(st);
    st->bind_all(text, c.id);
    ASSERT_TRUE(st->run());
  }
  std::optional<std::string> get(const Cell& c) {
    return sql_text(*db, fmt::format("SELECT {} FROM {} WHERE id = {}", c.column, c.table, c.id));
  }
  // Keys look like "employees.ssn_encrypted#1". They come from originals() and so are the same in
  // every snapshot, which lets two snapshots be compared whole or looked up by each other's names.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> m;
    for (const auto& [cell, _] : originals())
      m[fmt::format("{}.{}#{}", cell.table, cell.column, cell.id)] = get(cell).value_or("<null>");
    return m;
  }
  // Uses the salt in the row at the time of the call, so it has to be called after the command
  // whose result is checked: enabling and changing both replace the salt. Gives nullopt while
  // encryption is off, as there is no salt then.
  std::optional<cs::DerivedKey> current_key(const std::string& password) {
    auto salt = sql_text(*db, "SELECT key_salt FROM encryption_settings WHERE id = 1");
    if (!salt) return std::nullopt;
    auto key = cs::derive_key(password, *salt);
    if (!key) return std::nullopt;
    // The key sits inside the result object, so returning it would not move it without the
    // explicit std::move.
    return std::move(*key);
  }
  // Every protected value is in the encrypted form and opens under `password` to its original.
  void expect_all_sealed_under(const std::string& password) {
    auto key = current_key(password);
    ASSERT_TRUE(key);
    for (const auto& [cell, text] : originals()) {
      const auto stored = get(cell).value_or("");
      // Checked apart from the opening so that a value left in the clear is reported as such and
      // not merely as one that does not open.
      EXPECT_TRUE(stored.starts_with("ENC:")) << cell.table << "." << cell.column;
      // Just the key derivation comes from the service; the opening is done by open_stored, so a
      // mistake shared by the service's own sealing and opening would still show.
      EXPECT_EQ(open_stored(*key, stored).value_or("<does not open>"), text)
          << cell.table << "." << cell.column;
    }
  }
  // Holds in every state, on or off, so it can follow any command.
  void expect_untouched_extras() {
    EXPECT_EQ(sql_text(*db, "SELECT ssn_encrypted FROM employees WHERE id = 2"), "");
    EXPECT_EQ(sql_text(*db, "SELECT bank_routing_number FROM employees WHERE id = 2"),
              std::nullopt);
    // Vendor 1 has its value sealed in this same column: whether a tax ID is protected is decided
    // row by row, by tax_id_type.
    EXPECT_EQ(sql_text(*db, "SELECT tax_id FROM vendors WHERE id = 2"), "12-3456789");
  }
};

// Fails in both directions: for a column the service protects but originals() lacks, and for one
// listed here that the service does not protect.
TEST_F(ProtectedValuesTest, TheListCoversEveryColumnUnderTest) {
  std::vector<std::string> listed, tested;
  for (const auto& c : cs::protected_columns())
    listed.push_back(std::string(c.table) + "." + std::string(c.column));
  for (const auto& [cell, _] : originals()) {
    const std::string name = std::string(cell.table) + "." + cell.column;
    // The 11 entries of originals() name 10 columns, because qbwc_connections.password is there
    // for two rows. The service's list is not thinned out, so a column named twice there fails the
    // comparison.
    if (std::find(tested.begin(), tested.end(), name) == tested.end()) tested.push_back(name);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(tested.begin(), tested.end());
  EXPECT_EQ(listed, tested);
}

TEST_F(ProtectedValuesTest, EnableChangeAndDisableCarryEveryValueAlong) {
  // A value in the encrypted form that no password opens (damaged): left as it is throughout.
  const std::string damaged = "ENC:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  // Row 3 is not in originals(), so the helpers pass it over and it is compared by itself at the
  // end.
  sql(*db, "INSERT INTO qbwc_connections (id, app_name, app_url, username, password) VALUES "
           "(3, 'C', 'https://c', 'u3', '" + damaged + "')");
  // Read after the seeding, whose own updates must not count as the change.
  const std::int64_t version_before = sql_int(*db, "SELECT row_version FROM employees WHERE id = 1");

  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  expect_all_sealed_under("first-password");
  expect_untouched_extras();
  const auto under_first = snapshot();
  // The employee row really changed, so an open edit of it sees a newer version.
  EXPECT_GT(sql_int(*db, "SELECT row_version FROM employees WHERE id = 1"), version_before);

  auto changed = call("change_encryption_password",
                      {{"currentPassword", "first-password"}, {"newPassword", "second-password"}});
  ASSERT_TRUE(changed.ok) << changed.text;
  expect_all_sealed_under("second-password");
  expect_untouched_extras();
  // A value still equal to its form under the first password would have been skipped by the
  // change.
  for (const auto& [name, stored] : snapshot()) EXPECT_NE(stored, under_first.at(name)) << name;
  // The reading entry point sees plain text under the held (new) password.
  EXPECT_EQ(cs::decrypt_if_encrypted(
                *db, *session_key, get({"employees", "bank_account_number", 1}).value_or("")),
            "000123456789");

  auto disabled = call("disable_encryption", {{"password", "second-password"}});
  ASSERT_TRUE(disabled.ok) << disabled.text;
  for (const auto& [cell, text] : originals())
    EXPECT_EQ(get(cell), text) << cell.table << "." << cell.column;
  expect_untouched_extras();
  // The commands all succeeded with this value present: one that cannot be opened neither stops a
  // rewrite nor gets cleared.
  EXPECT_EQ(sql_text(*db, "SELECT password FROM qbwc_connections WHERE id = 3"), damaged);
}

// The company file and its write-ahead log, read as bytes, hold none of the clear values once
// encryption is on, and none of the forms sealed under an old password once it is changed.
TEST_F(ProtectedValuesTest, NoClearCopyIsLeftInTheFileOrItsLog) {
  // Reads the files while the company is still open, so no clean-up on closing can help the
  // result. A log file that does not exist adds nothing.
  const auto file_bytes = [&] {
    std::string all;
    for (const char* name : {"accounting.db", "accounting.db-wal"}) {
      std::ifstream in(dir / name, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  };
  // The clear values are in the files to begin with, so their absence below means something.
  {
    const auto before = file_bytes();
    for (const auto& [cell, text] : originals())
      EXPECT_NE(before.find(text), std::string::npos) << cell.table << "." << cell.column;
  }

  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  // Updating the rows would not be enough for this. SQLite can leave old bytes in freed space of
  // the database file, and its log can hold earlier versions of a page.
  auto bytes = file_bytes();
  for (const auto& [cell, text] : originals())
    EXPECT_EQ(bytes.find(text), std::string::npos) << cell.table << "." << cell.column;
  const auto under_first = snapshot();

  auto changed = call("change_encryption_password",
                      {{"currentPassword", "first-password"}, {"newPassword", "second-password"}});
  ASSERT_TRUE(changed.ok) << changed.text;
  bytes = file_bytes();
  for (const auto& [name, sealed] : under_first)
    EXPECT_EQ(bytes.find(sealed), std::string::npos) << name;
  // Checked again because moving a value to a new key goes through its plain text, which must not
  // reach the files on the way.
  for (const auto& [cell, text] : originals())
    EXPECT_EQ(bytes.find(text), std::string::npos) << cell.table << "." << cell.column;

  // Turned off, the values are clear by choice; the sealed forms are gone from both files.
  const auto under_second = snapshot();
  ASSERT_TRUE(call("disable_encryption", {{"password", "second-password"}}).ok);
  bytes = file_bytes();
  for (const auto& [name, sealed] : under_second)
    EXPECT_EQ(bytes.find(sealed), std::string::npos) << name;
}

TEST_F(ProtectedValuesTest, AFailedRewriteLeavesPasswordAndValuesAsTheyWere) {
  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  const auto before = snapshot();
  const Row settings_before = row();
  // Any write to the offset account now fails, part way through the rewrite.
  sql(*db, "CREATE TRIGGER refuse_offset BEFORE UPDATE OF offset_account ON "
           "direct_deposit_settings BEGIN SELECT RAISE(ABORT, 'offset account is read-only'); END");

  auto changed = call("change_encryption_password",
                      {{"currentPassword", "first-password"}, {"newPassword", "second-password"}});
  EXPECT_FALSE(changed.ok);
  // The user sees a general sentence; the trigger's own message is not passed on.
  EXPECT_EQ(changed.text,
            "Failed to update password: The change does not fit the records already kept, so it "
            "was not saved.");
  // Covers the values rewritten before the trigger fired as well: the rewrite takes effect as a
  // whole or not at all.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(row().hash, settings_before.hash);
  EXPECT_EQ(row().salt, settings_before.salt);
  // The held password must go on matching the stored values. Had it moved to the new one despite
  // the failure, nothing could be opened with it.
  EXPECT_EQ(held(), "first-password");

  // Given the right password, so it gets as far as the rewrite and fails there on the same
  // trigger.
  auto disabled = call("disable_encryption", {{"password", "first-password"}});
  EXPECT_FALSE(disabled.ok);
  EXPECT_EQ(disabled.text,
            "Failed to disable encryption: The change does not fit the records already kept, so "
            "it was not saved.");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(row().enabled, 1);
  EXPECT_EQ(held(), "first-password");
  // Equal snapshots alone would not show that the salt still fits them; opening every value with a
  // key from the stored salt does.
  expect_all_sealed_under("first-password");
}

TEST_F(ProtectedValuesTest, EnablingAgainMovesValuesToTheNewPasswordOnlyWhenTheOldOneIsHeld) {
  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  const auto under_first = snapshot();
  const Row first_row = row();

  // After a restart nothing is held: enabling again would strand every value, so it is refused.
  cs::clear_session_password(*session_key);
  auto refused = call("enable_encryption", {{"password", "second-password"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.text.starts_with("Encryption is already on")) << refused.text;
  EXPECT_EQ(snapshot(), under_first);
  EXPECT_EQ(row().hash, first_row.hash);
  // The refused password must not become the held one, or later saves would be sealed under a
  // password that does not match the stored hash.
  EXPECT_EQ(held(), std::nullopt);

  // With the current password held (proved, as after verify), the second enable takes over.
  ASSERT_TRUE(call("verify_encryption_password", {{"password", "first-password"}}).ok);
  // Does what a change of password does: the held password opens the old values, which are then
  // sealed under the new one with a new salt.
  auto again = call("enable_encryption", {{"password", "second-password"}});
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_NE(row().hash, first_row.hash);
  EXPECT_EQ(held(), "second-password");
  expect_all_sealed_under("second-password");
}

TEST_F(ProtectedValuesTest, SavingWhileOnAndLockedIsRefusedNotStoredInTheClear) {
  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  cs::clear_session_password(*session_key);  // as after a restart
  // Encryption is on but there is no password to seal with. The save has to fail, as handing the
  // text back unsealed would put it in the table in the clear.
  auto r = cs::encrypt_if_enabled(*db, *session_key, "new smtp password");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::BusinessRule);
  EXPECT_TRUE(r.error().to_string().starts_with("Business rule violation: ")) << r.error().message;
  // A value read while locked comes back in its stored form and may be saved back unchanged.
  const auto stored = get({"email_settings", "smtp_password", 1}).value_or("");
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, stored), stored);
  // Text already in the sealed form passes through as it is, neither refused for the missing
  // password nor sealed a second time. A settings form saved while locked therefore keeps its
  // secrets.
  EXPECT_EQ(cs::encrypt_if_enabled(*db, *session_key, stored).value_or("<err>"), stored);
}

}  // namespace
}  // namespace velquorn::test
