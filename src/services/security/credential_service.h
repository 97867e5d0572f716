#pragma once
// Secret fields of the company database (SMTP password, payment keys, bank-feed address, Web
// Connector passwords, employees' SSN and bank numbers, the direct-deposit offset account) kept in
// encrypted form, and the encryption password that protects them.
//
// Stored form: "ENC:" + base64(nonce[12] || ciphertext || tag[16]), AES-256-GCM without associated
// data. The key is derived afresh for every use with Argon2id from the password held in this run
// (`SessionKey`) and the 22 characters of the company's `key_salt`; it is never stored or cached.
//
// Other subsystems use two entry points on the protected columns: encrypt_if_enabled on a text
// they are about to store, decrypt_if_encrypted on a text they have just read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/base64.h"
#include "common/error.h"
#include "common/json.h"
#include "models/security/security_status.h"

namespace velquorn::security {
struct SessionKey;
}
namespace velquorn::db {
class Database;
}

namespace velquorn::credential_service {

using models::EncryptionStatus;

inline constexpr std::string_view kEncryptedPrefix = "ENC:";
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kMinPasswordChars = 8;

// The length of the stored form of a plaintext of n bytes.
constexpr std::size_t stored_size(std::size_t n) {
  return kEncryptedPrefix.size() + base64::encoded_size(kNonceBytes + n + kTagBytes);
}

// Whether a stored text is in the encrypted form (case-sensitive prefix).
bool is_encrypted_form(std::string_view text);

// Every column that holds a protected value; each table's key column is `id`.
struct ProtectedColumn {
  std::string_view table;
  std::string_view column;
};
std::span<const ProtectedColumn> protected_columns();

// A derived key; wiped when it goes.
class DerivedKey {
 public:
  DerivedKey() = default;
  DerivedKey(const DerivedKey&) = delete;
  DerivedKey& operator=(const DerivedKey&) = delete;
  DerivedKey(DerivedKey&& other) noexcept;
  DerivedKey& operator=(DerivedKey&& other) noexcept;
  ~DerivedKey();
  std::span<unsigned char, kKeyBytes> bytes() { return bytes_; }
  std::span<const unsigned char, kKeyBytes> bytes() const { return bytes_; }

 private:
  std::array<unsigned char, kKeyBytes> bytes_{};
};

// --- the two entry points of the protected columns ---------------------------------------------

// The text to store in a protected column. Empty text and text already in the encrypted form pass
// unchanged; so does any text while encryption is off. While encryption is on the text is
// encrypted under the held password; with no password held it is refused (BusinessRule) rather
// than stored in the clear, and a failure to encrypt is refused too. Takes the company lock.
Result<std::string> encrypt_if_enabled(db::Database& db, const security::SessionKey& holder,
                                       std::string_view text);

// The plain text of a value read from a protected column, or the stored text unchanged when it is
// not in the encrypted form or cannot be decrypted (no password held, wrong password, salt gone,
// damaged text). Never fails; callers that need the plain value test the result's prefix.
std::string decrypt_if_encrypted(db::Database& db, const security::SessionKey& holder,
                                 std::string_view stored);

// Secrets are written by the page, never read back by it. What a read shows of a stored secret:
// kSecretMask followed by its last four characters when it has at least twelve (of a shorter
// one those four would give too much away), else the mask alone; nothing for no secret.
inline constexpr std::string_view kSecretMask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
std::optional<std::string> mask_secret(const std::optional<std::string>& secret);
// The mask of a value as stored in a protected column: of its plain text when it opens, else the
// bare mask (the encrypted form's last characters say nothing).
std::optional<std::string> mask_stored_secret(db::Database& db, const security::SessionKey& holder,
                                              const std::optional<std::string>& stored);
// Whether a secret the page sends back leaves the stored one as it is: none, blank, or the mask
// it was shown.
bool keeps_stored_secret(const std::optional<std::string>& sent);

// Many protected values read by one command (the bank numbers of a direct-deposit file): one
// key derived on the first value in the encrypted form and wiped when the reader goes, instead
// of one Argon2id derivation per value. Each value is answered as decrypt_if_encrypted answers
// it: unchanged when plain, or when no password is held or it does not open.
class BatchDecryptor {
 public:
  BatchDecryptor(db::Database& db, const security::SessionKey& holder);
  BatchDecryptor(const BatchDecryptor&) = delete;
  BatchDecryptor& operator=(const BatchDecryptor&) = delete;
  ~BatchDecryptor();

  std::string decrypt_if_encrypted(std::string_view stored);
  // How many keys were derived so far (0 or 1).
  int derivations() const { return derivations_; }

 private:
  db::Database& db_;
  const security::SessionKey& holder_;
  std::optional<DerivedKey> key_;
  bool tried_ = false;
  int derivations_ = 0;
};

// --- the held password --------------------------------------------------------------------------

std::optional<std::string> session_password(const security::SessionKey& holder);
// Replaces (and wipes) whatever the holder held.
void set_session_password(security::SessionKey& holder, std::string password);
void clear_session_password(security::SessionKey& holder);

// --- the settings row and the password-taking operations ----------------------------------------
// Their errors are plain texts (the Other kind), shown without a prefix.

// Never fails: an unreadable row reads as encryption off, "aes-256-gcm", no key.
EncryptionStatus read_encryption_settings(db::Database& db);

// Argon2id over the password's bytes with the salt's bytes exactly as given.
Result<DerivedKey> derive_key(std::string_view password, std::string_view salt);

// The base64 body (without "ENC:") of `plaintext` under the password and the stored salt.
Result<std::string> encrypt_with_password(db::Database& db, std::string_view password,
                                          std::string_view plaintext);
// The plaintext of a base64 body (without "ENC:") under the password and the stored salt.
Result<std::string> decrypt_with_password(db::Database& db, std::string_view password,
                                          std::string_view body);

// True when the password matches the stored `key_hash`; otherwise the reason as a plain text.
Result<bool> verify_password(db::Database& db, std::string_view password);

// verify_password for a password someone typed, under the holder's back-off: while a wait runs the
// try is refused at once with the back-off's sentence, the password unread; a right password
// ends the back-off, a wrong one counts.
Result<bool> check_password(db::Database& db, security::SessionKey& holder,
                            std::string_view password);

// decrypt_with_password for a password someone typed (`decrypt_value`): a body that does not open
// under it counts as a wrong try of the encryption password, under the holder's back-off.
Result<std::string> decrypt_with_given_password(db::Database& db, security::SessionKey& holder,
                                                std::string_view password,
                                                std::string_view body);

// --- the encryption commands' work --------------------------------------------------------------
// Each runs under the company lock from its first read to its last write, so no other writer can
// slip in between the password check and the re-encryption. Protected values are rewritten in
// the same transaction as the settings row, so no value is ever left under a key nobody holds:
//   enable:  every protected value ends up encrypted under the new password (values encrypted
//            under a password in force before are re-encrypted; that needs the held password);
//   change:  every protected value is re-encrypted under the new password;
//   disable: every protected value is decrypted and stored in the clear again.
// A value that does not decrypt under the current password was unreadable already and is left as
// stored.

Status enable_encryption(db::Database& db, security::SessionKey& holder, std::string_view password);
Status change_encryption_password(db::Database& db, security::SessionKey& holder,
                                  std::string_view current_password,
                                  std::string_view new_password);
Status disable_encryption(db::Database& db, security::SessionKey& holder, std::string_view password);
// Verifies the password and holds it for this run.
Result<bool> verify_encryption_password(db::Database& db, security::SessionKey& holder,
                                        std::string_view password);

}  // namespace velquorn::credential_service
