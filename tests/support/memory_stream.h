#pragma once
// A byte stream over memory for the wire codec: it hands out what it was given, at most
// `chunk` bytes per read (so frames arrive in pieces as over a network), and keeps what is
// written. A read or write can be made to fail.
#include <algorithm>
#include <cstring>
#include <string>

#include "boundary/wire.h"

namespace velquorn::test {

class MemoryStream final : public boundary::wire::ByteStream {
 public:
  explicit MemoryStream(std::string input = {}, std::size_t chunk = 4096)
      : input_(std::move(input)), chunk_(std::max<std::size_t>(chunk, 1)) {}

  std::expected<std::size_t, std::string> read_some(std::span<char> out) override {
    if (fail_reads) return std::unexpected(std::string("the test stream refused to read"));
    const std::size_t n = std::min({out.size(), chunk_, input_.size() - at_});
    std::memcpy(out.data(), input_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    if (fail_writes) return std::unexpected(std::string("the test stream refused to write"));
    written.append(bytes);
    return {};
  }

  std::size_t unread() const { return input_.size() - at_; }

  std::string written;
  bool fail_reads = false;
  bool fail_writes = false;

 private:
  std::string input_;
  std::size_t at_ = 0;
  std::size_t chunk_;
};

// A frame's four length bytes and body, as the wire carries it.
inline std::string framed(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(body);
  return out;
}

}  // namespace velquorn::test
