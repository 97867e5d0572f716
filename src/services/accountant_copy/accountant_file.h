#pragma once
// The sealed files exchanged with an outside accountant (the copy of the books, and the changes
// sent back): their byte layout and the readers of it, the copy's manifest, the passphrase rule
// and the suggested passphrase. Nothing here derives a key or touches a file, so the readers can
// be driven by any bytes at all; the sealing itself is in accountant_seal.h.
//
//   offset   size      field
//   0        16        magic: 15 ASCII characters and a zero byte
//   16       4         M, the manifest's length, unsigned little-endian
//   20       M         the manifest: one compact JSON object
//   20+M     16        salt
//   36+M     12        nonce
//   48+M     n+16      AES-256-GCM ciphertext of the payload, then its tag
//
// The first 20 + M bytes (the header) are the associated data of the encryption, so a changed
// name or date in the plain manifest makes the file unreadable.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/accountant_copy/accountant_file.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::accountant_file {

using models::Manifest;
using models::SentLine;
using models::SentEntry;
using models::ChangesManifest;
using models::ChangesPayload;

inline constexpr std::size_t kMagicBytes = 16;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;
// Magic, length, salt, nonce and tag: the size of a file with an empty manifest and payload.
inline constexpr std::size_t kFixedBytes = kMagicBytes + 4 + kSaltBytes + kNonceBytes + kTagBytes;

inline constexpr std::string_view kCopyMagic{"TARNVELD-COPY-1\0", kMagicBytes};
inline constexpr std::string_view kChangesMagic{"TARNVELD-CHGS-1\0", kMagicBytes};
inline constexpr std::string_view kCopyExtension = "orvoaccountant";
inline constexpr std::string_view kChangesExtension = "orvochanges";
using models::kCopyFormatVersion;

inline constexpr std::size_t kMinPassphraseChars = 12;
inline constexpr std::string_view kPassphraseAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";

inline constexpr std::string_view kNotACopy = "That file is not an accountant's copy from Velquorn.";

// The parts of a container file, each a range of the caller's bytes (which must outlive it).
struct Container {
  std::string_view header;    // magic, length and manifest: the associated data
  std::string_view manifest;  // the manifest's JSON text
  std::string_view salt;
  std::string_view nonce;
  std::string_view sealed;  // ciphertext and tag, at least the tag's 16 bytes
};

// Splits a file of the given magic; `not_ours` is returned for a file too short, of another
// magic, or shorter than its stated manifest allows.
Result<Container> split_container(std::string_view file, std::string_view magic,
                                  const AppError& not_ours);

// The first 20 + M bytes of a file with this magic and manifest text.
std::string container_header(std::string_view magic, std::string_view manifest_json);

// A copy file as read without its passphrase.
struct SealedCopy {
  Manifest manifest;
  Container parts;
};

// The reader of a copy file: "not an accountant's copy" for a file of another shape or a manifest
// that is not exactly the five keys' types (more keys are ignored, a repeated one is not); the
// format refusal for a format other than 1. Never looks at the passphrase.
Result<SealedCopy> read_copy_container(std::string_view file);

// The compact text a manifest is written as: the five keys in their order.
std::string manifest_text(const Manifest& m);

// The writers' rule: at least 12 characters (Unicode scalar values, not bytes).
Status ensure_passphrase_length(std::string_view passphrase);

// The letter of kPassphraseAlphabet (its index) one 64-bit random draw gives, or none when the
// draw must be repeated to keep every letter equally likely.
std::optional<std::size_t> passphrase_letter(std::uint64_t draw);

// A fresh passphrase of four groups of five letters of kPassphraseAlphabet joined by hyphens.
std::string suggest_passphrase();

// --- the changes file ----------------------------------------------------------------------------
//
// The accountant's entries sent back. Its records read in two forms: an object (keys in any
// order, unknown keys skipped, an optional key missing counts as null) or an array of the values
// in the order the record lists them; the writer writes objects with every key. A required key
// missing, a key twice or a value of the wrong type makes the record unreadable.

using models::kChangesFormatVersion;
inline constexpr std::string_view kNotAChangesFile =
    "That file is not an accountant's changes file from Velquorn.";

// An entry of a changes file as journal lines (amounts only; the preview matches the accounts).
std::vector<models::JournalEntryLine> changes_entry_lines(const SentEntry& entry);
// The line rules an entry of a changes file passes before it is posted: those of a journal entry
// made here by hand (at least one line, no negative or unbounded amount, balancing in whole
// cents), refused in their words.
Status check_changes_entry_lines(const SentEntry& entry);

struct SealedChanges {
  ChangesManifest manifest;
  Container parts;
};

// The reader of a changes file: "not an accountant's changes file" for a file of another shape or
// an unreadable manifest, the newer-format refusal for a format other than 1.
Result<SealedChanges> read_changes_container(std::string_view file);

// The decrypted payload, or none when it is not one readable ChangesPayload.
std::optional<ChangesPayload> read_changes_payload(std::string_view text);

// A JSON object read from a manifest: the helpers the copy's and the changes file's readers share.
// The text must be exactly one object (white space around it allowed) with no key repeated.
std::optional<json> read_manifest_object(std::string_view text);

}  // namespace velquorn::accountant_file
