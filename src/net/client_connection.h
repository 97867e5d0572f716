#pragma once
// This machine's side of a connection to a host: a TCP connection and a TLS session whose
// certificate is pinned by its fingerprint rather than checked against an authority, the frames
// over it and the reading of the host's greeting. Pairing, sign-in and the forwarding of commands
// are built on it (net/client_session.h).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/wire.h"

namespace velquorn::net::client {

// Added by pairing to an address given without a port.
inline constexpr std::uint16_t DEFAULT_PORT = 46600;

// All the resolved addresses of a host share this budget for their TCP connections.
inline constexpr std::chrono::seconds kConnectBudget{10};
// Each read and write from connecting until the greeting has been read.
inline constexpr std::chrono::seconds kGreetingTimeout{15};
// The wait for the greeting in force: always kGreetingTimeout, but for tests of that wait itself,
// which wait out a shorter one. The refusal of a silent host names the wait in force.
std::chrono::seconds greeting_timeout();
void set_greeting_timeout_for_tests(std::optional<std::chrono::seconds> limit);  // nullopt: the real one
// Each read and write of a signed-in connection, and of a long operation's reply.
inline constexpr std::chrono::seconds kSignedInTimeout{60};
inline constexpr std::chrono::seconds kLongOperationTimeout{300};

// The TLS session over one TCP connection, used as the frames' byte stream. Reads and writes give
// up after the stream's time-out.
class Stream final : public boundary::wire::ByteStream {
 public:
  struct Impl;
  explicit Stream(std::unique_ptr<Impl> impl);
  ~Stream() override;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  std::expected<std::size_t, std::string> read_some(std::span<char> out) override;
  std::expected<void, std::string> write_all(std::string_view bytes) override;

  void set_timeout(std::chrono::seconds timeout);
  // Shuts the socket in both directions; safe from any thread, also while another thread waits in
  // a read, which then ends. The socket itself is closed when the stream is destroyed.
  void end() noexcept;

 private:
  std::unique_ptr<Impl> impl_;
};

struct Connection {
  std::unique_ptr<Stream> stream;
  std::vector<std::string> certificates;  // DER bytes, the host's own first
  std::string fingerprint;                // of the first certificate
};

// Opens a connection to "host:port". The certificate is not checked against any authority, but
// the handshake's signatures are, so the host must hold the key of the certificate it shows. With
// `pinned` the connection is refused, before a byte of the conversation is sent, unless the
// certificate's fingerprint text is exactly that text. Every resolved address is tried in turn
// within the connect budget.
std::expected<Connection, std::string> connect(std::string_view address,
                                               std::optional<std::string_view> pinned);

// The frame functions as this machine reports them: a peer closing between frames is an error here.
struct FrameFailure {
  enum class Kind : std::uint8_t { closed, too_large, io };
  Kind kind = Kind::io;
  std::uint64_t length = 0;
  std::string message;
  std::string text() const;  // "the connection closed", "the peer announced an absurd …", or message
};
std::expected<void, FrameFailure> write_frame(boundary::wire::ByteStream& stream, std::string_view body);
std::expected<std::string, FrameFailure> read_frame(boundary::wire::ByteStream& stream);

// The greeting that answers a hello, or the sentence the user sees when none could be read.
std::expected<boundary::wire::HostGreeting, std::string> read_greeting(boundary::wire::ByteStream& stream);

// Where a name is looked up. Tests give a table of their own, so that nothing they try leaves the
// machine; nothing given means the system resolver. Answers the addresses ("127.0.0.1", "::1")
// with their ports, or the resolver's description of its failure.
struct ResolvedAddress {
  std::string ip;
  std::uint16_t port = 0;
};
using Lookup = std::function<std::expected<std::vector<ResolvedAddress>, std::string>(
    std::string_view host, std::string_view port)>;
void set_lookup(Lookup lookup);

// The address as it appears inside a sentence for the user: a long one is cut.
std::string shown_address(std::string_view address);

}  // namespace velquorn::net::client
