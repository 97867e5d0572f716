/*
 * Encrypts and decrypts whole files with AES-256-GCM under a key derived from a passphrase.
 * Sealing writes the header, a random salt, a random nonce and then the ciphertext with its tag;
 * opening derives the key again from the stored salt and checks the tag before any plaintext is
 * handed out. The header stays readable but is authenticated, so changing it makes opening fail
 * just as a wrong passphrase does.
 */
#include "services/company/accountant_seal.h"

#include <climits>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "services/security/password_hash.h"

namespace velquorn::accountant_seal {

namespace {

// Owns one OpenSSL cipher context and frees it on every return path. Copying is deleted because
// two owners would free the same context twice. The pointer is null when allocation fails, so
// users test it first.
struct CipherCtx {
  EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
  CipherCtx() = default;
  CipherCtx(const CipherCtx&) = delete;
  CipherCtx& operator=(const CipherCtx&) = delete;
};

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// OpenSSL's update calls take lengths as int, so longer input has to be refused before the casts
// below.
constexpr std::size_t kLargest = static_cast<std::size_t>(INT_MAX);

}  // namespace

// The same passphrase and salt must give the same key, which is why the salt travels in the file.
// The derivation writes straight into the key's own bytes.
Result<Key> derive_file_key(std::string_view passphrase, std::string_view salt) {
  Key key;
  if (auto derived = password_hash::derive(
          passphrase, {bytes(salt), salt.size()}, key.bytes());
      !derived)
    return fail(AppError::other("Could not derive the key: " + derived.error()));
  return key;
}

// Returns the ciphertext followed by the tag. A nonce must never be used twice with the same key,
// since GCM loses both secrecy and authenticity then.
Result<std::string> encrypt_with_header(const Key& key, std::string_view nonce,
                                        std::string_view payload, std::string_view header) {
  // Clears the thread's OpenSSL error queue, so that leftover entries aren't mistaken for the
  // failure of a later call.
  const auto failed = [] {
    ERR_clear_error();
    return fail(AppError::other("Encryption failed."));
  };
  if (nonce.size() != accountant_file::kNonceBytes || payload.size() > kLargest ||
      header.size() > kLargest)
    return failed();
  std::string out(payload.size() + accountant_file::kTagBytes, '\0');
  CipherCtx ctx;
  int len = 0;
  int tail = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set. The update with a null output feeds the header as authenticated data, which
  // must come before the payload. GCM ciphertext is as long as its input, so a 100-byte payload
  // puts the tag at offset 100.
  if (!ctx.p || EVP_EncryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.p, nullptr, nullptr, key.bytes().data(), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.p, nullptr, &len, bytes(header), static_cast<int>(header.size())) !=
          1 ||
      EVP_EncryptUpdate(ctx.p, bytes(out), &len, bytes(payload),
                        static_cast<int>(payload.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.p, bytes(out) + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_GET_TAG, static_cast<int>(accountant_file::kTagBytes),
                          bytes(out) + payload.size()) != 1)
    return failed();
  return out;
}

std::optional<std::string> decrypt_with_header(const Key& key, std::string_view nonce,
                                               std::string_view sealed, std::string_view header) {
  // Without the minimum length the subtraction below would wrap around to a huge size.
  if (nonce.size() != accountant_file::kNonceBytes || sealed.size() < accountant_file::kTagBytes ||
      sealed.size() > kLargest || header.size() > kLargest)
    return std::nullopt;
  const std::size_t ct = sealed.size() - accountant_file::kTagBytes;
  std::string out(ct, '\0');
  unsigned char tag[accountant_file::kTagBytes];
  std::memcpy(tag, sealed.data() + ct, sizeof tag);
  CipherCtx ctx;
  int len = 0;
  int tail = 0;
  // Mirrors the encryption steps; the expected tag must be set before the final call, which is
  // where it is compared.
  const bool ok =
      ctx.p && EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, key.bytes().data(), bytes(nonce)) == 1 &&
      EVP_DecryptUpdate(ctx.p, nullptr, &len, bytes(header), static_cast<int>(header.size())) ==
          1 &&
      EVP_DecryptUpdate(ctx.p, bytes(out), &len, bytes(sealed), static_cast<int>(ct)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, static_cast<int>(sizeof tag), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.p, bytes(out) + len, &tail) == 1;
  if (!ok) {
    ERR_clear_error();
    // What came out before the tag failed is unauthenticated: gone before anyone can read it.
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

Result<std::string> seal_file(std::string_view magic, std::string_view manifest_json,
                              std::string_view payload, std::string_view passphrase) {
  std::string out;
  out.reserve(payload.size() + manifest_json.size() + accountant_file::kFixedBytes);
  out = accountant_file::container_header(magic, manifest_json);
  // A separate copy, because out grows below while the authenticated data must stay the header
  // alone.
  const std::string header = out;
  std::string salt(accountant_file::kSaltBytes, '\0');
  std::string nonce(accountant_file::kNonceBytes, '\0');
  if (RAND_bytes(bytes(salt), static_cast<int>(salt.size())) != 1 ||
      RAND_bytes(bytes(nonce), static_cast<int>(nonce.size())) != 1) {
    ERR_clear_error();
    return fail(AppError::other("Encryption failed."));
  }
  auto key = derive_file_key(passphrase, salt);
  if (!key) return fail(std::move(key.error()));
  auto sealed = encrypt_with_header(*key, nonce, payload, header);
  if (!sealed) return fail(std::move(sealed.error()));
  out.append(salt);
  out.append(nonce);
  out.append(*sealed);
  return out;
}

// Has three outcomes: an error when the key can't be derived, an empty optional when decryption is
// refused, and otherwise the plaintext.
Result<std::optional<std::string>> open_container(const accountant_file::Container& parts,
                                                  std::string_view passphrase) {
  auto key = derive_file_key(passphrase, parts.salt);
  if (!key) return fail(std::move(key.error()));
  return decrypt_with_header(*key, parts.nonce, parts.sealed, parts.header);
}

}  // namespace velquorn::accountant_seal
