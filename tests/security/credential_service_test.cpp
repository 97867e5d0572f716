// The "ENC:" form and the two entry points every protected column goes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security_support.h"

namespace velquorn::test {
namespace {

namespace cs = credential_service;

// A company whose salt is set by hand, so the cipher can be exercised without hashing a password.
class StoredValueTest : public SecurityTest {
 protected:
  static constexpr const char* kSalt = "c2FsdHNhbHRzYWx0c2FsdA";
  void SetUp() override {
    SecurityTest::SetUp();
    sql(*db, std::string("UPDATE encryption_settings SET key_salt = '") + kSalt + "' WHERE id = 1");
  }
  // Encryption switched on with a hash that is never checked here.
  void switch_on() {
    sql(*db, "UPDATE encryption_settings SET encryption_enabled = 1, key_hash = 'x' WHERE id = 1");
  }
};

TEST_F(StoredValueTest, RoundTripAndStoredLength) {
  auto key = cs::derive_key("pass-word", kSalt);
  ASSERT_TRUE(key);
  // 1, 2 and 3 bytes of plaintext cover the three padding cases; the last is multi-byte UTF-8.
  const std::vector<std::string> texts = {"a", "ab", "abc", "sk_live_0123456789abcdef",
                                          "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91"};
  for (const auto& text : texts) {
    auto body = cs::encrypt_with_password(*db, "pass-word", text);
    ASSERT_TRUE(body) << body.error().message;
    const std::string stored = "ENC:" + *body;
    EXPECT_EQ(stored.size(), 4 + 4 * ((text.size() + 28 + 2) / 3)) << text;
    EXPECT_EQ(stored.size(), cs::stored_size(text.size()));
    EXPECT_EQ(base64::decode(*body).value_or("").size(), text.size() + 28);
    // Read back independently with OpenSSL and the key of the same password and salt text.
    EXPECT_EQ(open_stored(*key, stored).value_or("<none>"), text);
    auto back = cs::decrypt_with_password(*db, "pass-word", *body);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, text);
  }
}

TEST_F(StoredValueTest, TheKeyIsDerivedFromTheSaltTextNotItsDecodedBytes) {
  auto from_text = cs::derive_key("pass-word", kSalt);
  auto from_bytes = cs::derive_key("pass-word", base64::decode_unpadded(kSalt).value());
  ASSERT_TRUE(from_text && from_bytes);
  EXPECT_NE(std::string(from_text->bytes().begin(), from_text->bytes().end()),
            std::string(from_bytes->bytes().begin(), from_bytes->bytes().end()));
  auto body = cs::encrypt_with_password(*db, "pass-word", "x");
  ASSERT_TRUE(body);
  EXPECT_TRUE(open_stored(*from_text, "ENC:" + *body));
  EXPECT_FALSE(open_stored(*from_bytes, "ENC:" + *body));
}

TEST_F(StoredValueTest, TwoEncryptionsOfOneTextDifferAndBothDecrypt) {
  auto a = cs::encrypt_with_password(*db, "pass-word", "same");
  auto b = cs::encrypt_with_password(*db, "pass-word", "same");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  auto key = cs::derive_key("pass-word", kSalt);
  EXPECT_EQ(open_stored(*key, "ENC:" + *a).value_or(""), "same");
  EXPECT_EQ(open_stored(*key, "ENC:" + *b).value_or(""), "same");
}

TEST_F(StoredValueTest, DamagedValuesDoNotDecrypt) {
  auto key = cs::derive_key("pass-word", kSalt);
  ASSERT_TRUE(key);
  const std::string good = seal_bytes(*key, "secret-value");
  const std::string payload = base64::decode(good.substr(4)).value();
  auto flipped = [&](std::size_t at) {
    std::string p = payload;
    p[at] = static_cast<char>(p[at] ^ 0x01);
    return base64::encode(p);
  };
  const std::string failed = "Decryption failed - invalid password or corrupted data";
  struct Case {
    std::string label, body, password, error_prefix;
  };
  const std::vector<Case> cases = {
      {"nonce bit", flipped(0), "pass-word", failed},
      {"ciphertext bit", flipped(12), "pass-word", failed},
      {"tag bit", flipped(payload.size() - 1), "pass-word", failed},
      {"12 bytes", base64::encode(payload.substr(0, 12)), "pass-word", failed},
      {"27 bytes", base64::encode(payload.substr(0, 27)), "pass-word", failed},
      {"11 bytes", base64::encode(payload.substr(0, 11)), "pass-word",
       "Invalid ciphertext: too short"},
      {"wrong password", good.substr(4), "pass-wore", failed},
      {"padding dropped", base64::encode(payload.substr(0, 40)).substr(0, 54), "pass-word",
       "Invalid ciphertext format: "},
      {"invalid character", "*" + good.substr(5), "pass-word", "Invalid ciphertext format: "},
  };
  for (const auto& c : cases) {
    auto r = cs::decrypt_with_password(*db, c.password, c.body);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error().kind, ErrorKind::Other) << c.label;
    EXPECT_TRUE(r.error().message.starts_with(c.error_prefix))
        << c.label << ": " << r.error().message;
    if (c.error_prefix.ends_with(": ")) {
      EXPECT_GT(r.error().message.size(), c.error_prefix.size()) << c.label;
    }
  }
  // Authentic bytes that are not UTF-8.
  auto bad_utf8 = cs::decrypt_with_password(*db, "pass-word", seal_bytes(*key, "ok\xff").substr(4));
  ASSERT_FALSE(bad_utf8);
  EXPECT_TRUE(bad_utf8.error().message.starts_with("Invalid UTF-8 in decrypted data: "))
      << bad_utf8.error().message;
}

TEST_F(StoredValueTest, EntryPointsFollowTheStateOfEncryptionAndTheHeldPassword) {
  auto key = cs::derive_key("pass-word", kSalt);
  ASSERT_TRUE(key);
  const std::string earlier = seal_bytes(*key, "earlier secret");

  // Off: everything passes unchanged.
  EXPECT_EQ(cs::encrypt_if_enabled(*db, *session_key, "plain").value_or("<err>"), "plain");
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, earlier), earlier);

  switch_on();
  // On, nothing held: a secret is refused rather than stored in the clear; reads stay as stored.
  auto refused = cs::encrypt_if_enabled(*db, *session_key, "new secret");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::BusinessRule);
  EXPECT_NE(refused.error().message.find("Unlock encryption first"), std::string::npos);
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, earlier), earlier);

  // Empty text and text already in the encrypted form need no password.
  EXPECT_EQ(cs::encrypt_if_enabled(*db, *session_key, "").value_or("<err>"), "");
  EXPECT_EQ(cs::encrypt_if_enabled(*db, *session_key, earlier).value_or("<err>"), earlier);

  // A wrong password held: decryption gives the stored text back.
  cs::set_session_password(*session_key, "wrong-word");
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, earlier), earlier);

  cs::set_session_password(*session_key, "pass-word");
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, earlier), "earlier secret");
  auto stored = cs::encrypt_if_enabled(*db, *session_key, "new secret");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->starts_with("ENC:"));
  EXPECT_EQ(open_stored(*key, *stored).value_or(""), "new secret");
  // Never encrypted twice.
  EXPECT_EQ(cs::encrypt_if_enabled(*db, *session_key, *stored).value_or("<err>"), *stored);

  // A lower-case prefix or a text shorter than the prefix is plain text.
  for (const std::string plain : {"enc:abc", "ENC", "EN"}) {
    auto r = cs::encrypt_if_enabled(*db, *session_key, plain);
    ASSERT_TRUE(r);
    EXPECT_EQ(open_stored(*key, *r).value_or("<none>"), plain);
    EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, plain), plain);
  }
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, ""), "");

  // The salt gone: prefixed values come back unchanged; the password-taking operations say why.
  sql(*db, "UPDATE encryption_settings SET key_salt = NULL WHERE id = 1");
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, *stored), *stored);
  for (auto r : {cs::encrypt_with_password(*db, "pass-word", "x"),
                 cs::decrypt_with_password(*db, "pass-word", stored->substr(4))}) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Failed to get salt: ")) << r.error().message;
    EXPECT_GT(r.error().message.size(), 20u);
  }
  // ... and a save while on is refused rather than stored in the clear.
  EXPECT_FALSE(cs::encrypt_if_enabled(*db, *session_key, "another"));
}

TEST(SecretMask, ShowsTheLastFourOfALongSecretOnlyAndKnowsItsOwnMask) {
  const std::string mask(cs::kSecretMask);
  const std::pair<std::optional<std::string>, std::optional<std::string>> shown[] = {
      {std::nullopt, std::nullopt},
      {"", mask},
      {"12345678901", mask},  // eleven characters: nothing of it
      {"123456789012", mask + "9012"},
      {"sk_live_abcdefghWXYZ", mask + "WXYZ"},
      // Characters, not bytes: twelve two-byte letters.
      {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       mask + "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
  };
  for (const auto& [secret, masked] : shown) EXPECT_EQ(cs::mask_secret(secret), masked) << secret.value_or("(none)");

  const std::pair<std::optional<std::string>, bool> kept[] = {
      {std::nullopt, true}, {"", true}, {" \t", true}, {mask, true}, {mask + "WXYZ", true},
      {mask + "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", true}, {mask + "12345", false},
      {"x" + mask, false}, {"hunter2", false}, {mask.substr(0, 3), false},
  };
  for (const auto& [sent, keeps] : kept) EXPECT_EQ(cs::keeps_stored_secret(sent), keeps) << sent.value_or("(none)");
}

TEST_F(SecurityTest, StatusOfAFreshCompanyAndOfAMissingRow) {
  auto fresh = call("get_encryption_status");
  ASSERT_TRUE(fresh.ok);
  EXPECT_EQ(fresh.value.dump(), R"({"enabled":false,"algorithm":"aes-256-gcm","key_set":false})");
  sql(*db, "UPDATE encryption_settings SET encryption_enabled = 1, algorithm = 'x', "
           "key_hash = 'h' WHERE id = 1");
  EXPECT_EQ(call("get_encryption_status").value.dump(),
            R"({"enabled":true,"algorithm":"x","key_set":true})");
  sql(*db, "DELETE FROM encryption_settings");
  EXPECT_EQ(call("get_encryption_status").value.dump(),
            R"({"enabled":false,"algorithm":"aes-256-gcm","key_set":false})");
  // No row means off: values pass unchanged.
  EXPECT_EQ(cs::encrypt_if_enabled(*db, *session_key, "v").value_or("<err>"), "v");
}

TEST_F(SecurityTest, HeldPasswordIsReplacedAndCleared) {
  EXPECT_EQ(held(), std::nullopt);
  cs::set_session_password(*session_key, "first");
  cs::set_session_password(*session_key, "second");
  EXPECT_EQ(held(), "second");
  cs::clear_session_password(*session_key);
  EXPECT_EQ(held(), std::nullopt);
}

}  // namespace
}  // namespace velquorn::test
