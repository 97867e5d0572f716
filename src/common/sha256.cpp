/*
 * Hashes bytes through OpenSSL and spells bytes as hexadecimal; hex_digest chains the two. A
 * failed hash aborts the process, so callers get no error to handle.
 */
#include "common/sha256.h"

#include <array>
#include <cstdlib>

#include <openssl/evp.h>

namespace velquorn::sha256 {

std::array<unsigned char, 32> digest(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int size = 0;
  // The digest of bytes in memory fails only when the library itself is broken.
  if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != 32)
    std::abort();
  std::array<unsigned char, 32> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = md[i];
  return out;
}

std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    // Both nibbles are written even when zero, so 0x0A gives "0a" and the output is exactly twice
    // the input's length.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

std::string hex_digest(std::string_view bytes) { return hex(digest(bytes)); }

}  // namespace velquorn::sha256
