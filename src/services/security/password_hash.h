#pragma once
// Argon2id password hashes in the PHC string form, shared by the encryption password and the
// application password:
//
//   $argon2id$v=19$m=19456,t=2,p=1$<salt: 22 chars unpadded base64>$<output: 43 chars>
//
// New hashes always use the parameters below. A stored hash is verified with the variant,
// version and parameters written in it, so a hash made with other settings still verifies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velquorn::password_hash {

inline constexpr std::uint32_t kVersion = 0x13;
inline constexpr std::uint32_t kMemoryKiB = 19456;
inline constexpr std::uint32_t kIterations = 2;
inline constexpr std::uint32_t kParallelism = 1;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kOutputBytes = 32;
inline constexpr std::string_view kPrefix = "$argon2id$v=19$m=19456,t=2,p=1$";

using Salt = std::array<unsigned char, kSaltBytes>;

// Failures carry a description only; each caller puts it into its own message.
template <class T>
using Outcome = std::expected<T, std::string>;

// 16 bytes from the system's secure random source.
Outcome<Salt> new_salt();

// The PHC string of `password` with `salt` and the standard parameters.
Outcome<std::string> hash(std::string_view password, std::span<const unsigned char> salt);

// Argon2id with the standard parameters straight into `out` (a key, not a PHC string). The salt
// is used as given, whatever its length; Argon2 refuses one shorter than 8 bytes.
Outcome<void> derive(std::string_view password, std::span<const unsigned char> salt,
                     std::span<unsigned char> out);

enum class Variant { Argon2d, Argon2i, Argon2id };

struct Parsed {
  Variant variant = Variant::Argon2id;
  std::uint32_t version = kVersion;
  std::uint32_t memory_kib = 0;
  std::uint32_t iterations = 0;
  std::uint32_t parallelism = 0;
  std::string salt;    // decoded bytes
  std::string output;  // decoded bytes
};

// Reads a PHC string. Parameters beyond what a desktop can afford are refused as malformed, so
// a damaged or hostile stored hash cannot make a check take minutes or gigabytes.
Outcome<Parsed> parse(std::string_view phc);

// Hashes `password` as `stored` was made and compares the outputs in constant time: true on a
// match, false on a mismatch, a description when the computation itself fails.
Outcome<bool> verify(const Parsed& stored, std::string_view password);

}  // namespace velquorn::password_hash
