#pragma once
// Shared pieces of the security tests: a company with the encryption and lock commands
// registered, plain-SQL helpers, and an independent reader of the "ENC:" form built straight on
// OpenSSL (so the stored format is checked by something other than the code that writes it).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/security/auth_commands.h"
#include "commands/security/encryption_commands.h"
#include "common/base64.h"
#include "common/clock.h"
#include "services/security/credential_service.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

// The first column of the first row as optional text (nullopt for NULL or no row).
inline std::optional<std::string> sql_text(db::Database& db, std::string_view query) {
  return query_text(db, query);
}

inline std::int64_t sql_int(db::Database& db, std::string_view query) { return query_int(db, query); }

// AES-256-GCM of a stored "ENC:" value opened with OpenSSL directly; nullopt when it does not
// authenticate or is not in the form.
inline std::optional<std::string> open_stored(const credential_service::DerivedKey& key,
                                              std::string_view stored) {
  if (!stored.starts_with("ENC:")) return std::nullopt;
  auto payload = base64::decode(stored.substr(4));
  if (!payload || payload->size() < 28) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(payload->data());
  const int ct = static_cast<int>(payload->size() - 28);
  std::string out(static_cast<std::size_t>(ct), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), p) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, p + 12,
                              ct) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<unsigned char*>(p + 12 + ct)) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) ==
                1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

// The "ENC:" form of arbitrary bytes under a key, built with OpenSSL directly.
inline std::string seal_bytes(const credential_service::DerivedKey& key, std::string_view bytes) {
  std::string payload(12 + bytes.size() + 16, '\0');
  auto* p = reinterpret_cast<unsigned char*>(payload.data());
  for (int i = 0; i < 12; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), p), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, p + 12, &len,
                              reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size())),
            1);
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, p + 12 + len, &len), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, p + 12 + bytes.size()), 1);
  EVP_CIPHER_CTX_free(ctx);
  return "ENC:" + base64::encode(payload);
}

// The program's clock held still for a test, moved only by advance(); let go at the end.
class PinnedClock {
 public:
  PinnedClock() { clock::set_fixed(now_); }
  ~PinnedClock() { clock::set_fixed(std::nullopt); }
  PinnedClock(const PinnedClock&) = delete;
  PinnedClock& operator=(const PinnedClock&) = delete;
  void advance(std::chrono::milliseconds by) { clock::set_fixed(now_ += by); }

 private:
  clock::TimePoint now_ = clock::now();
};

// A company with the encryption and lock commands in a table and the two session states.
class SecurityTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    shared_db = shared_db_view();
    states.manage(shared_db);
    states.manage(session_key);
    states.manage(auth);
    register_encryption_commands(table);
    register_auth_commands(table);
    table.freeze();
  }

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }

  std::optional<std::string> held() const { return credential_service::session_password(*session_key); }

  std::shared_ptr<db::Database> shared_db;
  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
  std::shared_ptr<security::AuthSession> auth = std::make_shared<security::AuthSession>();
  app::StateRegistry states;
  app::CommandTable table;
};

}  // namespace velquorn::test
