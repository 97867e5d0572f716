#include "services/security/credential_service.h"

#include "services/security/audit_service.h"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "db/all_rows.h"
#include "db/one_row.h"
#include "services/security/audit_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"
#include "common/text.h"
#include "db/database.h"
#include "db/execute.h"
#include "services/security/cipher_context.h"
#include "services/security/password_hash.h"

namespace velquorn::credential_service {

namespace {

constexpr std::array<ProtectedColumn, 10> kProtected{{
    {"email_settings", "smtp_password"},
    {"payment_settings", "stripe_secret_key"},
    {"payment_settings", "stripe_webhook_secret"},
    {"simplefin_connection", "access_url"},
    {"qbwc_connections", "password"},
    {"employees", "ssn_encrypted"},
    {"employees", "bank_routing_number"},
    {"employees", "bank_account_number"},
    {"direct_deposit_settings", "offset_account"},
    {"vendors", "tax_id"},
}};

// The rows of a column that are protected, when not all of them are: a vendor's tax ID is a
// secret when it is a sole proprietor's social security number; an employer number is not.
std::string_view protected_rows(const ProtectedColumn& col) {
  if (col.table == "vendors" && col.column == "tax_id") return "tax_id_type = 'ssn'";
  return {};
}

constexpr std::string_view kDecryptionFailed =
    "Decryption failed - invalid password or corrupted data";
constexpr std::string_view kNoRows = "the company file holds no encryption settings";

std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

// Around a re-keying of the protected values. SQLite leaves a rewritten value's old bytes in the
// free space of its page, and the old page images in the main file until a checkpoint copies the
// new ones over them; either would keep the form being replaced (the clear text, when enabling).
// With secure_delete on, freed space is zeroed as the rows change; once the transaction is over
// (committed or rolled back: the guard is made before it and so ends after it) a TRUNCATE
// checkpoint writes the new pages into the file and empties the write-ahead log.
class RekeyGuard {
 public:
  explicit RekeyGuard(db::Connection& c) : c_(c) { (void)c_.exec("PRAGMA secure_delete = ON"); }
  ~RekeyGuard() {
    (void)c_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    (void)c_.exec("PRAGMA secure_delete = OFF");
  }
  RekeyGuard(const RekeyGuard&) = delete;
  RekeyGuard& operator=(const RekeyGuard&) = delete;

 private:
  db::Connection& c_;
};

// Wipes a text that held a password or a plaintext secret when the scope ends.
class Scrub {
 public:
  explicit Scrub(std::string& s) : s_(s) {}
  ~Scrub() { OPENSSL_cleanse(s_.data(), s_.size()); }
  Scrub(const Scrub&) = delete;
  Scrub& operator=(const Scrub&) = delete;

 private:
  std::string& s_;
};

std::span<const unsigned char> bytes_of(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::string openssl_error() {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "cipher failure";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Why a byte string is not valid UTF-8, or nothing when it is: where the first ill-formed
// sequence starts and how many bytes it spans (its maximal ill-formed subpart).
std::optional<std::string> utf8_fault(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Utf8Char c = unicode::decode_utf8_at(s, i);
    if (c.truncated) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    if (!c.well_formed)
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", c.size, i);
    i += c.size;
  }
  return std::nullopt;
}

using security::CipherCtx;

// nonce || ciphertext || tag, as padded base64.
Result<std::string> seal(const DerivedKey& key, std::string_view plaintext) {
  auto fault = [](std::string why) { return plain("Encryption failed: " + why); };
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - kNonceBytes - kTagBytes)
    return fault("plaintext too long");
  std::vector<unsigned char> payload(kNonceBytes + plaintext.size() + kTagBytes);
  if (RAND_bytes(payload.data(), static_cast<int>(kNonceBytes)) != 1)
    return fault("the secure random source is unavailable");
  CipherCtx ctx;
  int len = 0;
  if (!ctx.p || EVP_EncryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.p, nullptr, nullptr, key.bytes().data(), payload.data()) != 1 ||
      EVP_EncryptUpdate(ctx.p, payload.data() + kNonceBytes, &len, bytes_of(plaintext).data(),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.p, payload.data() + kNonceBytes + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          payload.data() + kNonceBytes + plaintext.size()) != 1)
    return fault(openssl_error());
  return base64::encode(payload);
}

// The plaintext of a base64 body.
Result<std::string> open_body(const DerivedKey& key, std::string_view body) {
  auto payload = base64::decode(body);
  if (!payload) return plain("Invalid ciphertext format: " + payload.error().message);
  if (payload->size() < kNonceBytes) return plain("Invalid ciphertext: too short");
  const std::size_t rest = payload->size() - kNonceBytes;
  if (rest < kTagBytes || rest > static_cast<std::size_t>(INT_MAX))
    return plain(std::string(kDecryptionFailed));
  const std::size_t ct_len = rest - kTagBytes;
  const auto* data = reinterpret_cast<const unsigned char*>(payload->data());
  std::string out(ct_len, '\0');
  CipherCtx ctx;
  int len = 0;
  const bool ok =
      ctx.p && EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes),
                          nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, key.bytes().data(), data) == 1 &&
      EVP_DecryptUpdate(ctx.p, reinterpret_cast<unsigned char*>(out.data()), &len,
                        data + kNonceBytes, static_cast<int>(ct_len)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          const_cast<unsigned char*>(data + kNonceBytes + ct_len)) == 1 &&
      EVP_DecryptFinal_ex(ctx.p, reinterpret_cast<unsigned char*>(out.data()) + len, &len) == 1;
  if (!ok) {
    ERR_clear_error();
    OPENSSL_cleanse(out.data(), out.size());
    return plain(std::string(kDecryptionFailed));
  }
  if (auto why = utf8_fault(out)) {
    OPENSSL_cleanse(out.data(), out.size());
    return plain("Invalid UTF-8 in decrypted data: " + *why);
  }
  return out;
}

// The stored salt text.
Result<std::string> read_salt(db::Connection& c) {
  auto why = [](const std::string& m) { return plain("Failed to get salt: " + m); };
  auto salt = db::query_one(c, "SELECT key_salt FROM encryption_settings WHERE id = 1",
                            [](const db::Statement& st) { return st.get_text(0); });
  if (!salt) return why(salt.error().message);
  if (!*salt) return why(std::string(kNoRows));
  return std::move(**salt);
}

// What the writers need to know: is encryption on with a key. A missing row is "off"; a database
// failure is reported, so that a failed read never lets a secret through in the clear.
Result<bool> encryption_active(db::Database& db) {
  auto c = db.lock();
  auto active = db::query_one(
      c, "SELECT encryption_enabled, key_hash FROM encryption_settings WHERE id = 1",
      [](const db::Statement& st) {
        const bool enabled = !st.is_null(0) && st.get_flag_nonzero(0).value_or(true);
        return Result<bool>(enabled && !st.is_null(1));
      });
  if (!active) return fail(active.error());
  return active->value_or(false);
}

// --- rewriting the protected columns ------------------------------------------------------------

struct StoredValue {
  const ProtectedColumn* column;
  std::int64_t id;
  std::string text;
};

// Every non-empty text value of the protected columns.
Result<std::vector<StoredValue>> collect_protected(db::Connection& c) {
  std::vector<StoredValue> values;
  for (const auto& col : kProtected) {
    // Table and column names come from the fixed list above.
    auto walked = db::query_each(
        c,
        fmt::format("SELECT id, {1} FROM {0} WHERE typeof({1}) = 'text' AND {1} <> ''{2} ORDER BY id",
                    col.table, col.column,
                    protected_rows(col).empty() ? std::string() : fmt::format(" AND ({})", protected_rows(col))),
        [&](db::Statement& row) -> Status {
          auto id = row.get_int64(0);
          if (!id) return fail(id.error());
          auto text = row.get_text(1);
          if (!text) return fail(text.error());
          values.push_back({&col, *id, std::move(*text)});
          return {};
        });
    if (!walked) return fail(walked.error());
  }
  return values;
}

Status store_protected(db::Connection& c, const StoredValue& v, const std::string& text) {
  return db::execute(c, fmt::format("UPDATE {0} SET {1} = ?1 WHERE id = ?2", v.column->table,
                                  v.column->column), text, v.id);
}

// How the rewrite treats each value: `current` opens values in the encrypted form (none: they
// are left as stored), `next` seals the result (none: it is stored in the clear). Plain values
// are sealed under `next` too when `seal_plain` is set. `failed_prefix` starts the message of a
// database failure.
Status rewrite_protected(db::Connection& c, std::vector<StoredValue>& values,
                         const DerivedKey* current, const DerivedKey* next, bool seal_plain,
                         std::string_view failed_prefix) {
  for (auto& v : values) {
    Scrub scrub_stored(v.text);
    std::string clear;
    Scrub scrub_clear(clear);
    if (is_encrypted_form(v.text)) {
      if (!current) continue;
      auto opened = open_body(*current, std::string_view(v.text).substr(kEncryptedPrefix.size()));
      if (!opened) continue;  // unreadable under the current password already
      clear = std::move(*opened);
    } else {
      if (!seal_plain) continue;
      clear = v.text;
    }
    std::string stored;
    if (next) {
      auto body = seal(*next, clear);
      if (!body) return fail(body.error());
      stored = std::string(kEncryptedPrefix) + *body;
    } else {
      stored = clear;
    }
    Scrub scrub_new(stored);
    if (auto r = store_protected(c, v, stored); !r)
      return plain(std::string(failed_prefix) + r.error().message);
  }
  return {};
}

bool any_encrypted(const std::vector<StoredValue>& values) {
  for (const auto& v : values)
    if (is_encrypted_form(v.text)) return true;
  return false;
}

struct NewSecret {
  std::string salt_text;
  std::string phc;
};

// A fresh salt and the PHC hash of `password` with it; the error is the bare description.
password_hash::Outcome<NewSecret> make_secret(std::string_view password) {
  auto salt = password_hash::new_salt();
  if (!salt) return std::unexpected(salt.error());
  auto phc = password_hash::hash(password, *salt);
  if (!phc) return std::unexpected(phc.error());
  return NewSecret{base64::encode_unpadded(*salt), std::move(*phc)};
}

Result<db::Transaction> begin(db::Connection& c, std::string_view failed_prefix) {
  auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
  if (!tx) return plain(std::string(failed_prefix) + tx.error().message);
  return tx;
}

}  // namespace

DerivedKey::DerivedKey(DerivedKey&& other) noexcept : bytes_(other.bytes_) {
  OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}
DerivedKey& DerivedKey::operator=(DerivedKey&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}
DerivedKey::~DerivedKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::span<const ProtectedColumn> protected_columns() { return kProtected; }

bool is_encrypted_form(std::string_view text) { return text.starts_with(kEncryptedPrefix); }

// --- the held password --------------------------------------------------------------------------

std::optional<std::string> session_password(const security::SessionKey& holder) { return holder.get(); }

void set_session_password(security::SessionKey& holder, std::string password) {
  holder.with([&](std::optional<std::string>& held) {
    if (held) OPENSSL_cleanse(held->data(), held->size());
    held = std::move(password);
  });
}

void clear_session_password(security::SessionKey& holder) {
  holder.with([](std::optional<std::string>& held) {
    if (held) OPENSSL_cleanse(held->data(), held->size());
    held.reset();
  });
}

// --- the entry points ---------------------------------------------------------------------------

Result<std::string> encrypt_if_enabled(db::Database& db, const security::SessionKey& holder,
                                       std::string_view text) {
  if (text.empty()) return std::string();
  if (is_encrypted_form(text)) return std::string(text);  // never encrypted twice
  auto active = encryption_active(db);
  if (!active) return fail(active.error());
  if (!*active) return std::string(text);
  auto password = session_password(holder);
  if (!password)
    return fail(AppError::business_rule(
        "Saved credentials are encrypted, and the encryption password has not been entered "
        "since Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then save "
        "again."));
  Scrub scrub(*password);
  auto body = encrypt_with_password(db, *password, text);
  if (!body)
    return plain("The value was not saved because it could not be encrypted: " +
                 body.error().message);
  return std::string(kEncryptedPrefix) + *body;
}

std::string decrypt_if_encrypted(db::Database& db, const security::SessionKey& holder,
                                 std::string_view stored) {
  if (stored.empty() || !is_encrypted_form(stored)) return std::string(stored);
  auto password = session_password(holder);
  if (!password) return std::string(stored);
  Scrub scrub(*password);
  auto clear = decrypt_with_password(db, *password, stored.substr(kEncryptedPrefix.size()));
  if (!clear) return std::string(stored);
  return std::move(*clear);
}

BatchDecryptor::BatchDecryptor(db::Database& db, const security::SessionKey& holder)
    : db_(db), holder_(holder) {}

BatchDecryptor::~BatchDecryptor() = default;  // the key wipes itself

std::string BatchDecryptor::decrypt_if_encrypted(std::string_view stored) {
  if (stored.empty() || !is_encrypted_form(stored)) return std::string(stored);
  if (!tried_) {
    tried_ = true;
    auto password = session_password(holder_);
    if (password) {
      Scrub scrub(*password);
      auto c = db_.lock();
      if (auto salt = read_salt(c)) {
        if (auto key = derive_key(*password, *salt)) {
          key_.emplace(std::move(*key));
          ++derivations_;
        }
      }
    }
  }
  if (!key_) return std::string(stored);
  auto clear = open_body(*key_, stored.substr(kEncryptedPrefix.size()));
  if (!clear) return std::string(stored);
  return std::move(*clear);
}

// --- the settings row and the password-taking operations ----------------------------------------

Result<EncryptionStatus> load_encryption_settings(db::Database& db) {
  auto c = db.lock();
  auto stored = db::query_one(
      c, "SELECT encryption_enabled, algorithm, key_hash FROM encryption_settings WHERE id = 1",
      [](const db::Statement& st) -> Result<EncryptionStatus> {
        auto enabled = st.get_flag_nonzero(0);
        if (!enabled) return fail(enabled.error());
        auto algorithm = st.get_text(1);
        if (!algorithm) return fail(algorithm.error());
        auto hash = st.get_opt_text(2);
        if (!hash) return fail(hash.error());
        return EncryptionStatus{*enabled, std::move(*algorithm), hash->has_value()};
      });
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return EncryptionStatus{};
  return std::move(**stored);
}

EncryptionStatus read_encryption_settings(db::Database& db) {
  return load_encryption_settings(db).value_or(EncryptionStatus{});
}

std::unique_ptr<security::SessionKey> session_key_for_thread() {
  auto holder = std::make_unique<security::SessionKey>();
  if (auto password = audit_service::current_host_password()) set_session_password(*holder, std::move(*password));
  return holder;
}

Result<DerivedKey> derive_key(std::string_view password, std::string_view salt) {
  DerivedKey key;
  if (auto r = password_hash::derive(password, bytes_of(salt), key.bytes()); !r)
    return plain("Failed to derive key: " + r.error());
  return key;
}

Result<std::string> encrypt_with_password(db::Database& db, std::string_view password,
                                          std::string_view plaintext) {
  auto c = db.lock();
  auto salt = read_salt(c);
  if (!salt) return fail(salt.error());
  auto key = derive_key(password, *salt);
  if (!key) return fail(key.error());
  return seal(*key, plaintext);
}

Result<std::string> decrypt_with_password(db::Database& db, std::string_view password,
                                          std::string_view body) {
  auto c = db.lock();
  auto salt = read_salt(c);
  if (!salt) return fail(salt.error());
  auto key = derive_key(password, *salt);  // before the body is looked at
  if (!key) return fail(key.error());
  return open_body(*key, body);
}

namespace {

// Whether the password is the one whose hash is stored; the reason as a plain text when there is
// nothing to check it against.
Result<bool> matches_key_hash(db::Database& db, std::string_view password) {
  auto c = db.lock();
  auto read = db::query_one(c, "SELECT key_hash FROM encryption_settings WHERE id = 1",
                            [](const db::Statement& st) { return st.get_opt_text(0); });
  if (!read) return plain("Failed to get stored hash: " + read.error().message);
  if (!*read) return plain("Failed to get stored hash: " + std::string(kNoRows));
  const auto& stored = **read;
  if (!stored) return plain("Encryption not enabled");
  auto parsed = password_hash::parse(*stored);
  if (!parsed) return plain("Failed to parse stored hash: " + parsed.error());
  auto same = password_hash::verify(*parsed, password);
  return same && *same;
}

}  // namespace

Result<bool> verify_password(db::Database& db, std::string_view password) {
  auto same = matches_key_hash(db, password);
  if (!same) return same;
  if (!*same) return plain("Invalid password");
  return true;
}

Result<bool> check_password(db::Database& db, security::SessionKey& holder,
                            std::string_view password) {
  auto attempt = holder.backoff.begin();
  if (!attempt) return fail(attempt.error());
  auto same = matches_key_hash(db, password);
  if (!same) return same;
  if (!*same) {
    attempt->wrong();
    return plain("Invalid password");
  }
  attempt->right();
  return true;
}

Result<std::string> decrypt_with_given_password(db::Database& db, security::SessionKey& holder,
                                                std::string_view password,
                                                std::string_view body) {
  auto attempt = holder.backoff.begin();
  if (!attempt) return fail(attempt.error());
  auto clear = decrypt_with_password(db, password, body);
  // A body that opens proves only that it was sealed with this password (encrypt_value seals
  // with any), so it does not end the back-off; one that does not open counts as a wrong try.
  if (!clear && clear.error().message == kDecryptionFailed) attempt->wrong();
  return clear;
}

// --- the encryption commands' work --------------------------------------------------------------

namespace {

// Stores a new password's hash and salt with `update_sql`, puts every protected value under the
// key of the new password (from `current`, or from plain text) and commits: the settings row and
// the values never disagree about which key they are under.
Status store_secret_and_rewrite(db::Connection& c, db::Transaction& tx, std::string_view update_sql,
                                std::string_view password, std::vector<StoredValue>& values,
                                const std::optional<DerivedKey>& current,
                                std::string_view hash_failed, std::string_view failed) {
  auto secret = make_secret(password);
  if (!secret) return plain(std::string(hash_failed) + secret.error());
  if (auto r = db::execute(c, update_sql, secret->salt_text, secret->phc); !r)
    return plain(std::string(failed) + r.error().message);

  if (!values.empty()) {
    auto next = derive_key(password, secret->salt_text);
    if (!next) return fail(next.error());
    if (auto r = rewrite_protected(c, values, current ? &*current : nullptr, &*next, true, failed);
        !r)
      return r;
  }
  if (auto r = tx.commit(); !r) return plain(std::string(failed) + r.error().message);
  return {};
}

}  // namespace

Status enable_encryption(db::Database& db, security::SessionKey& holder, std::string_view password) {
  if (unicode::code_point_count(password) < kMinPasswordChars)
    return plain("Password must be at least 8 characters");
  constexpr std::string_view kFailed = "Failed to update encryption settings: ";
  {
    auto c = db.lock();
    RekeyGuard rekey(c);
    auto tx = begin(c, kFailed);
    if (!tx) return fail(tx.error());

    // Every company has the row; should it be gone, put it back rather than "enable" nothing.
    if (auto r = c.exec("INSERT OR IGNORE INTO encryption_settings (id, encryption_enabled) "
                        "VALUES (1, 0)");
        !r)
      return plain(std::string(kFailed) + r.error().message);

    auto values = collect_protected(c);
    if (!values) return plain(std::string(kFailed) + values.error().message);

    // Values encrypted under the password in force now must move to the new one, which needs
    // that password: the one held in this run, proved against the stored hash.
    std::optional<DerivedKey> current;
    if (any_encrypted(*values) && read_encryption_settings(db).key_set) {
      auto salt = read_salt(c);
      auto held = session_password(holder);
      std::string held_text = held.value_or("");
      Scrub scrub(held_text);
      if (!held || !verify_password(db, held_text).has_value())
        return plain(
            "Encryption is already on, and saved credentials are encrypted with its current "
            "password. Enter the current password first, or use Change Password.");
      if (salt) {
        auto key = derive_key(held_text, *salt);
        if (!key) return fail(key.error());
        current = std::move(*key);
      }
    }

    if (auto r = store_secret_and_rewrite(
            c, *tx,
            "UPDATE encryption_settings SET encryption_enabled = 1, key_salt = ?, key_hash = ?, "
            "updated_at = datetime('now') WHERE id = 1",
            password, *values, current, "Failed to hash password: ", kFailed);
        !r)
      return r;
  }
  set_session_password(holder, std::string(password));
  return {};
}

Status change_encryption_password(db::Database& db, security::SessionKey& holder,
                                  std::string_view current_password,
                                  std::string_view new_password) {
  constexpr std::string_view kFailed = "Failed to update password: ";
  {
    auto c = db.lock();
    if (auto ok = check_password(db, holder, current_password); !ok) return fail(ok.error());
    if (unicode::code_point_count(new_password) < kMinPasswordChars)
      return plain("New password must be at least 8 characters");
    RekeyGuard rekey(c);
    auto tx = begin(c, kFailed);
    if (!tx) return fail(tx.error());
    auto values = collect_protected(c);
    if (!values) return plain(std::string(kFailed) + values.error().message);

    std::optional<DerivedKey> current;
    if (any_encrypted(*values)) {
      if (auto salt = read_salt(c)) {
        auto key = derive_key(current_password, *salt);
        if (!key) return fail(key.error());
        current = std::move(*key);
      }
    }

    if (auto r = store_secret_and_rewrite(
            c, *tx,
            "UPDATE encryption_settings SET key_salt = ?, key_hash = ?, "
            "updated_at = datetime('now') WHERE id = 1",
            new_password, *values, current, "Failed to hash new password: ", kFailed);
        !r)
      return r;
  }
  set_session_password(holder, std::string(new_password));
  return {};
}

Status disable_encryption(db::Database& db, security::SessionKey& holder, std::string_view password) {
  constexpr std::string_view kFailed = "Failed to disable encryption: ";
  {
    auto c = db.lock();
    if (auto ok = check_password(db, holder, password); !ok) return fail(ok.error());
    RekeyGuard rekey(c);
    auto tx = begin(c, kFailed);
    if (!tx) return fail(tx.error());
    auto values = collect_protected(c);
    if (!values) return plain(std::string(kFailed) + values.error().message);

    if (any_encrypted(*values)) {
      if (auto salt = read_salt(c)) {
        auto key = derive_key(password, *salt);
        if (!key) return fail(key.error());
        if (auto r = rewrite_protected(c, *values, &*key, nullptr, false, kFailed); !r) return r;
      }
    }

    if (auto r = c.exec(
            "UPDATE encryption_settings SET encryption_enabled = 0, key_salt = NULL, "
            "key_hash = NULL, updated_at = datetime('now') WHERE id = 1");
        !r)
      return plain(std::string(kFailed) + r.error().message);
    if (auto r = tx->commit(); !r) return plain(std::string(kFailed) + r.error().message);
  }
  clear_session_password(holder);
  return {};
}

Result<bool> verify_encryption_password(db::Database& db, security::SessionKey& holder,
                                        std::string_view password) {
  if (auto ok = check_password(db, holder, password); !ok) return ok;
  set_session_password(holder, std::string(password));
  return true;
}

std::optional<std::string> mask_secret(const std::optional<std::string>& secret) {
  if (!secret) return std::nullopt;
  std::string shown(kSecretMask);
  if (unicode::code_point_count(*secret) < 12) return shown;
  // The last four characters: back over four lead bytes (UTF-8 continuation bytes are 10xxxxxx).
  std::size_t start = secret->size();
  for (int seen = 0; seen < 4 && start > 0;) {
    --start;
    if ((static_cast<unsigned char>((*secret)[start]) & 0xC0) != 0x80) ++seen;
  }
  return shown + secret->substr(start);
}

std::optional<std::string> mask_stored_secret(db::Database& db, const security::SessionKey& holder,
                                              const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  auto plain = decrypt_if_encrypted(db, holder, *stored);
  if (is_encrypted_form(plain)) return std::string(kSecretMask);
  return mask_secret(plain);
}

bool keeps_stored_secret(const std::optional<std::string>& sent) {
  if (!sent || unicode::trim_white_space(*sent).empty()) return true;
  if (!sent->starts_with(kSecretMask)) return false;
  return unicode::code_point_count(std::string_view(*sent).substr(kSecretMask.size())) <= 4;
}

}  // namespace velquorn::credential_service
