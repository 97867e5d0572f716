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

std::unexpected<AppError> invalid_symbol(unsigned char c, std::size_t offset) {
  return refuse(fmt::format("Invalid symbol {}, offset {}.", c, offset));
}

// Decodes `data`, the characters of a canonical encoding without its padding. It holds
// only alphabet characters (the callers have looked at every character already).
Result<std::string> decode_body(std::string_view data) {
  if (data.size() % 4 == 1) return refuse(fmt::format("Invalid input length: {}", data.size()));
  std::string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char ch : data) {
    acc = (acc << 6) | static_cast<std::uint32_t>(kValues[static_cast<unsigned char>(ch)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // The last character may carry 2 or 4 bits that belong to no byte; canonical text has them 0.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return refuse(fmt::format("Invalid last symbol {}, offset {}.",
                              static_cast<unsigned char>(data.back()), data.size() - 1));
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
// done here, where every fault can be refused. Faults are reported in the order they are met
// reading from the left: a stray character (an "=" counts as stray unless it stands in the last
// two places of the last group and nothing but "=" follows it), then a length that cannot occur,
// then missing or incomplete padding, then unused bits that are not zero.
Result<std::string> decode(std::string_view text) {
  std::size_t first_pad = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // Padding may only fill the third and fourth places of a group.
      if (i % 4 < 2)
        return invalid_symbol('=', first_pad == std::string_view::npos ? i : first_pad);
      if (first_pad == std::string_view::npos) first_pad = i;
      continue;
    }
    if (kValues[c] < 0) return invalid_symbol(c, i);
    if (first_pad != std::string_view::npos) return invalid_symbol('=', first_pad);
  }
  const std::string_view data = text.substr(0, std::min(first_pad, text.size()));
  if (data.size() % 4 == 1) return refuse(fmt::format("Invalid input length: {}", data.size()));
  if (text.size() % 4 != 0) return refuse("Invalid padding");
  return decode_body(data);
}

Result<std::string> decode_unpadded(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kValues[c] < 0) return invalid_symbol(c, i);
  }
  return decode_body(text);
}

Result<std::string> decode_forgiving(std::string_view text, std::size_t max_bytes) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::string{};
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  // Dropping the line breaks can bring more "=" to the end; they go as well.
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '=' || text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  text = text.substr(0, end);
  std::size_t symbols = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r') continue;
    if (kValues[c] < 0) return refuse("Invalid base64 character");
    ++symbols;
  }
  if (symbols / 4 * 3 + (symbols % 4) * 6 / 8 > max_bytes) return refuse("File is too large");
  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r') continue;
    acc = ((acc << 6) | static_cast<std::uint32_t>(kValues[c])) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace velquorn::base64
