#include "common/base64.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace velquorn::base64 {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return v;
}
constexpr auto kValues = make_values();

std::unexpected<AppError> refuse(std::string description) {
  return fail(AppError::validation(std::move(description)));
}

std::string describe_char(unsigned char c) {
  if (c >= 0x20 && c < 0x7f) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("byte 0x{:02x}", c);
}

// Decodes `text`, the characters of a canonical encoding without its padding.
Result<std::string> decode_body(std::string_view text) {
  if (text.size() % 4 == 1)
    return refuse(fmt::format("invalid length: {} characters cannot encode whole bytes",
                              text.size()));
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int v = kValues[c];
    if (v < 0) {
      if (c == '=') return refuse(fmt::format("misplaced padding at offset {}", i));
      return refuse(fmt::format("invalid character {} at offset {}", describe_char(c), i));
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // The last character may carry 2 or 4 bits that belong to no byte; canonical text has them 0.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return refuse(fmt::format("non-zero unused bits in the last character at offset {}",
                              text.size() - 1));
  return out;
}

std::string encode_padded(const unsigned char* data, std::size_t n) {
  std::string out(encoded_size(n), '\0');
  // EVP_EncodeBlock takes an int length; feed it whole 3-byte groups at a time.
  constexpr std::size_t kChunk = (static_cast<std::size_t>(INT_MAX) / 4) / 3 * 3;
  std::size_t in = 0, at = 0;
  while (in < n) {
    const std::size_t len = std::min(kChunk, n - in);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                        data + in, static_cast<int>(len));
    in += len;
    at += static_cast<std::size_t>(written);
  }
  out.resize(at);
  return out;
}

std::span<const unsigned char> as_bytes(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

}  // namespace

std::string encode(std::span<const unsigned char> bytes) {
  return encode_padded(bytes.data(), bytes.size());
}
std::string encode(std::string_view bytes) { return encode(as_bytes(bytes)); }

std::string encode_unpadded(std::span<const unsigned char> bytes) {
  std::string out = encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}
std::string encode_unpadded(std::string_view bytes) { return encode_unpadded(as_bytes(bytes)); }

// OpenSSL's decoder is lenient (it skips white space and ignores unused bits), so decoding is
// done here, where every fault can be refused.
Result<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return refuse(fmt::format(
        "invalid length: {} characters is not a multiple of 4 (padding missing?)", text.size()));
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // A whole group ends in at most two "="; any other "=" is found misplaced by decode_body, and
  // with the length a multiple of 4 the padding is then exactly what the length needs.
  return decode_body(text.substr(0, text.size() - pad));
}

Result<std::string> decode_unpadded(std::string_view text) {
  if (const auto at = text.find('='); at != std::string_view::npos)
    return refuse(fmt::format("unexpected padding at offset {}", at));
  return decode_body(text);
}

}  // namespace velquorn::base64
