/*
 * Turns a payload and a passphrase into the bytes of a sealed container, and back again. Sealing
 * goes through Sealer: begin draws salt and nonce, derives the key and feeds in the header, seal
 * is called for the pieces in payload order, and finish yields the tag; seal_file runs that
 * sequence for one payload held in memory. Opening goes through open_container, which derives the
 * key again from the stored salt and hands the parts to decrypt_with_header. The header is
 * authenticated but not encrypted, so both directions must feed in exactly the same header bytes.
 */
#include "services/accountant_copy/accountant_seal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "services/security/cipher_context.h"
#include "services/security/password_hash.h"

namespace velquorn::accountant_seal {

namespace {

using security::CipherCtx;

// OpenSSL takes unsigned char pointers, so these two overloads keep the casts in one place:
// read-only for views, writable for strings used as output buffers.
const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// OpenSSL's update calls take their length as an int, so a larger size_t would not survive the
// cast.
constexpr std::size_t kLargest = static_cast<std::size_t>(INT_MAX);

}  // namespace

// The result depends only on passphrase and salt, so a file can be opened again from the salt
// stored in it. A failure here means the derivation could not run; a wrong passphrase still yields
// a key and shows up later, when the tag does not verify.
Result<Key> derive_file_key(std::string_view passphrase, std::string_view salt) {
  Key key;
  if (auto derived = password_hash::derive(
          passphrase, {bytes(salt), salt.size()}, key.bytes());
      !derived)
    return fail(AppError::other("Could not derive the key: " + derived.error()));
  return key;
}

namespace {

// Keys the context for sealing under this key and nonce, with the header as associated data.
bool start_sealing(EVP_CIPHER_CTX* ctx, const Key& key, std::string_view nonce,
                   std::string_view header) {
  int len = 0;
  // The order is fixed: choose the cipher, set the nonce length, then load key and nonce, then
  // pass the header with a null output, which marks it as associated data. GCM wants all
  // associated data before the first payload byte. The header goes in with a single call, hence
  // its size limit.
  return ctx && nonce.size() == accountant_file::kNonceBytes && header.size() <= kLargest &&
         EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                             nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.bytes().data(), bytes(nonce)) == 1 &&
         EVP_EncryptUpdate(ctx, nullptr, &len, bytes(header), static_cast<int>(header.size())) == 1;
}

// The ciphertext of `piece`, written at `out` (room for the piece's length).
bool seal_piece(EVP_CIPHER_CTX* ctx, std::string_view piece, unsigned char* out) {
  // The cipher takes at most INT_MAX bytes a call; a longer piece goes in several.
  while (!piece.empty()) {
    // A piece of INT_MAX + 10 bytes takes two rounds, INT_MAX and then 10. GCM gives one byte out
    // for each byte in, so any other length counts as a failure.
    const std::size_t n = std::min(piece.size(), kLargest);
    int len = 0;
    if (EVP_EncryptUpdate(ctx, out, &len, bytes(piece), static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(len) != n)
      return false;
    out += n;
    piece.remove_prefix(n);
  }
  return true;
}

// Ends the sealing (GCM writes nothing more) and writes the tag at `tag`.
bool finish_sealing(EVP_CIPHER_CTX* ctx, unsigned char* tag) {
  unsigned char rest[16];
  int tail = 0;
  return EVP_EncryptFinal_ex(ctx, rest, &tail) == 1 && tail == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG,
                             static_cast<int>(accountant_file::kTagBytes), tag) == 1;
}

// Empties the thread's OpenSSL error queue, so a later reader of the queue does not take this
// failure for its own.
std::unexpected<AppError> encryption_failed() {
  ERR_clear_error();
  return fail(AppError::other("Encryption failed."));
}

}  // namespace

// One call for a payload already in memory, with key and nonce chosen by the caller. A nonce must
// not be used twice with the same key, since GCM loses its protection then.
Result<std::string> encrypt_with_header(const Key& key, std::string_view nonce,
                                        std::string_view payload, std::string_view header) {
  // Ciphertext and tag share one buffer: a 100-byte payload gives 116 bytes, with the tag written
  // at offset 100.
  std::string out(payload.size() + accountant_file::kTagBytes, '\0');
  CipherCtx ctx;
  if (!start_sealing(ctx.p, key, nonce, header) || !seal_piece(ctx.p, payload, bytes(out)) ||
      !finish_sealing(ctx.p, bytes(out) + payload.size()))
    return encryption_failed();
  return out;
}

// A fresh salt gives each file its own key, even under a repeated passphrase. The key itself is
// local to this call; afterwards only the cipher context carries it.
Result<Sealer> Sealer::begin(std::string_view magic, std::string_view manifest_json,
                             std::string_view passphrase) {
  Sealer sealer;
  sealer.head_ = accountant_file::container_header(magic, manifest_json);
  std::string salt(accountant_file::kSaltBytes, '\0');
  std::string nonce(accountant_file::kNonceBytes, '\0');
  if (RAND_bytes(bytes(salt), static_cast<int>(salt.size())) != 1 ||
      RAND_bytes(bytes(nonce), static_cast<int>(nonce.size())) != 1)
    return encryption_failed();
  auto key = derive_file_key(passphrase, salt);
  if (!key) return fail(std::move(key.error()));
  auto* ctx = EVP_CIPHER_CTX_new();
  // Handed over before the context is checked or keyed, so the destructor frees it on the failure
  // return too.
  sealer.ctx_ = ctx;
  if (!start_sealing(ctx, *key, nonce, sealer.head_)) return encryption_failed();
  // Appended only after start_sealing has read head_: the associated data is the header alone,
  // matching the header that open_container passes. Appending earlier would make the tag fail on
  // opening.
  sealer.head_.append(salt);
  sealer.head_.append(nonce);
  return sealer;
}

// Pieces continue one cipher stream, so they must come in payload order. An empty piece succeeds
// and leaves `out` empty. A Sealer that was moved from has no context and gets the encryption
// error.
Status Sealer::seal(std::string_view piece, std::string& out) {
  out.resize(piece.size());
  if (!ctx_ || !seal_piece(static_cast<EVP_CIPHER_CTX*>(ctx_), piece, bytes(out)))
    return encryption_failed();
  return {};
}

Result<std::string> Sealer::finish() {
  std::string tag(accountant_file::kTagBytes, '\0');
  if (!ctx_ || !finish_sealing(static_cast<EVP_CIPHER_CTX*>(ctx_), bytes(tag)))
    return encryption_failed();
  return tag;
}

// Leaves the other object with a null context, so the two destructors do not free the same one.
Sealer::Sealer(Sealer&& other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)), head_(std::move(other.head_)) {}

Sealer& Sealer::operator=(Sealer&& other) noexcept {
  // Without this test, assigning an object to itself would free the context and then keep the
  // dangling pointer.
  if (this != &other) {
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
    ctx_ = std::exchange(other.ctx_, nullptr);
    head_ = std::move(other.head_);
  }
  return *this;
}

// The context holds the expanded key: freeing it wipes it.
Sealer::~Sealer() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_)); }

namespace {
// The plaintext of `sealed` (the ciphertext alone), written at `out`, in calls the cipher takes.
bool open_pieces(EVP_CIPHER_CTX* ctx, std::string_view sealed, unsigned char* out) {
  // With nothing but a tag in the file the loop does not run, and the empty payload is still
  // authenticated by the final step.
  while (!sealed.empty()) {
    const std::size_t n = std::min(sealed.size(), kLargest);
    int len = 0;
    if (EVP_DecryptUpdate(ctx, out, &len, bytes(sealed), static_cast<int>(n)) != 1) return false;
    out += len;
    sealed.remove_prefix(n);
  }
  return true;
}
}  // namespace

std::optional<std::string> decrypt_with_header(const Key& key, std::string_view nonce,
                                               std::string_view sealed, std::string_view header) {
  // The tag-length test also guards the subtraction below, which would wrap around for input
  // shorter than a tag. Malformed sizes give the same empty answer as a wrong key.
  if (nonce.size() != accountant_file::kNonceBytes || sealed.size() < accountant_file::kTagBytes ||
      header.size() > kLargest)
    return std::nullopt;
  // The tag is the tail: 116 sealed bytes are 100 of ciphertext and 16 of tag.
  const std::size_t ct = sealed.size() - accountant_file::kTagBytes;
  std::string out(ct, '\0');
  unsigned char tag[accountant_file::kTagBytes];
  std::memcpy(tag, sealed.data() + ct, sizeof tag);
  CipherCtx ctx;
  int len = 0;
  int tail = 0;
  // Mirrors start_sealing with the decrypt calls. The expected tag has to be set before the final
  // call, because that call does the comparison; until it succeeds, `out` holds unverified
  // plaintext.
  const bool ok =
      ctx.p && EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, key.bytes().data(), bytes(nonce)) == 1 &&
      EVP_DecryptUpdate(ctx.p, nullptr, &len, bytes(header), static_cast<int>(header.size())) ==
          1 &&
      open_pieces(ctx.p, sealed.substr(0, ct), bytes(out)) &&
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, static_cast<int>(sizeof tag), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.p, bytes(out) + ct, &tail) == 1;
  if (!ok) {
    ERR_clear_error();
    // What came out before the tag failed is unauthenticated: gone before anyone can read it.
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

// Goes through Sealer with the payload as a single piece, so the layout stays the same as for a
// file sealed in pieces: header, salt, nonce, ciphertext, tag.
Result<std::string> seal_file(std::string_view magic, std::string_view manifest_json,
                              std::string_view payload, std::string_view passphrase) {
  auto sealer = Sealer::begin(magic, manifest_json, passphrase);
  if (!sealer) return fail(std::move(sealer.error()));
  std::string out;
  out.reserve(sealer->head().size() + payload.size() + accountant_file::kTagBytes);
  out = sealer->head();
  std::string sealed;
  if (auto ok = sealer->seal(payload, sealed); !ok) return fail(std::move(ok.error()));
  out.append(sealed);
  auto tag = sealer->finish();
  if (!tag) return fail(std::move(tag.error()));
  out.append(*tag);
  return out;
}

// Two levels of result: the outer error means no key could be derived, while an empty inner value
// means the key was derived but the tag did not verify.
Result<std::optional<std::string>> open_container(const accountant_file::Container& parts,
                                                  std::string_view passphrase) {
  auto key = derive_file_key(passphrase, parts.salt);
  if (!key) return fail(std::move(key.error()));
  return decrypt_with_header(*key, parts.nonce, parts.sealed, parts.header);
}

}  // namespace velquorn::accountant_seal
