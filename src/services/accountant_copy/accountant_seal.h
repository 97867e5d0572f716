#pragma once
// Sealing and opening the payload of an accountant's file: the key derived from the passphrase
// with Argon2id (fixed parameters, not stored in the file, so every build opens every other's
// files) and AES-256-GCM with the file's header as associated data. Keys live only in memory and
// are wiped when they go.
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "services/accountant_copy/accountant_file.h"
#include "services/security/credential_service.h"

namespace velquorn::accountant_seal {

using Key = credential_service::DerivedKey;

// Argon2id v19, 19456 KiB, 2 passes, 1 lane, 32 bytes, over the passphrase's bytes as typed.
// "Could not derive the key: {e}" (plain text) on failure.
Result<Key> derive_file_key(std::string_view passphrase, std::string_view salt);

// Ciphertext followed by the 16-byte tag; "Encryption failed." on failure.
Result<std::string> encrypt_with_header(const Key& key, std::string_view nonce,
                                        std::string_view payload, std::string_view header);

// The payload, or none when the tag does not verify over header and ciphertext (a wrong key, a
// changed header, a damaged file alike); the caller words it.
std::optional<std::string> decrypt_with_header(const Key& key, std::string_view nonce,
                                               std::string_view sealed, std::string_view header);

// Sealing a payload that arrives in pieces, none of it held: the file's first bytes (the header,
// a fresh salt and nonce) are known at once, then each piece gives its ciphertext, as long as the
// piece, and the tag comes last. The bytes are those seal_file writes for the same payload.
class Sealer {
 public:
  // Draws the salt and nonce and derives the key: "Could not derive the key: {e}" or
  // "Encryption failed.".
  static Result<Sealer> begin(std::string_view magic, std::string_view manifest_json,
                              std::string_view passphrase);
  // The header, the salt and the nonce: what the file holds before the ciphertext.
  const std::string& head() const { return head_; }
  // The ciphertext of the next piece, into `out` (replacing what it held).
  Status seal(std::string_view piece, std::string& out);
  // The 16-byte tag, once the last piece is sealed.
  Result<std::string> finish();

  Sealer(Sealer&&) noexcept;
  Sealer& operator=(Sealer&&) noexcept;
  ~Sealer();

 private:
  Sealer() = default;
  void* ctx_ = nullptr;  // the cipher's context, keyed, with the header already taken in
  std::string head_;
};

// A whole file: header of this magic and manifest, fresh salt and nonce, the sealed payload.
Result<std::string> seal_file(std::string_view magic, std::string_view manifest_json,
                              std::string_view payload, std::string_view passphrase);

// The payload of a split container under a passphrase: the key error as derive_file_key gives
// it, or none inside the result when the passphrase does not open it.
Result<std::optional<std::string>> open_container(const accountant_file::Container& parts,
                                                  std::string_view passphrase);

}  // namespace velquorn::accountant_seal
