/*
 * Opens a TLS connection to a host, holds it to the paired certificate when one is given, and
 * carries frames and the greeting over it. connect splits the address, looks it up, tries the
 * endpoints, shakes hands and compares the fingerprint, handing out a Stream only when all of that
 * has passed. Connecting, the handshake, reads and writes go through Impl::run, which makes an
 * asynchronous call block up to a limit. The lookup hook and the greeting limit are shared by the
 * whole process, each behind its own mutex. read_greeting belongs right after the hello, while the
 * stream still has its first time-out.
 */
#include "net/client_connection.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "common/json.h"
#include "common/text_cut.h"
#include "net/host_identity.h"

namespace velquorn::net::client {

namespace wire = boundary::wire;
using asio::ip::tcp;

namespace {

// Guards lookup_override. look_up copies the hook under the lock and calls the copy after
// releasing it, so a slow hook holds up nobody and may itself call set_lookup.
std::mutex lookup_mutex;
Lookup lookup_override;

// The words of a network failure. The system's own wording of an error number is not shown to
// the user; the few that a connection meets are said plainly, the rest by their library text.
std::string network_text(const asio::error_code& ec) {
  // A peer that drops TCP without the TLS closing message gives stream_truncated rather than eof;
  // both read the same to the user.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return "the connection closed";
  // Error numbers are errno values only in the system category; the same number from the TLS
  // category means something else and keeps its library text.
  if (ec.category() == asio::system_category()) {
    switch (ec.value()) {
      case ECONNREFUSED: return "the connection was refused";
      case ETIMEDOUT: return "timed out";
      case ECONNRESET: return "the connection was reset";
      case ECONNABORTED: return "the connection was aborted";
      case EPIPE: return "the connection was broken";
      case EHOSTUNREACH: return "no route to the host";
      case ENETUNREACH: return "the network is unreachable";
      case EADDRNOTAVAIL: return "the address is not available on this machine";
      case EAFNOSUPPORT: return "this machine does not speak that kind of address";
      case ECANCELED: return "the operation was cancelled";
      default: break;
    }
  }
  return ec.message();
}

// Empties OpenSSL's error queue for this thread, oldest first. ERR_get_error removes what it
// returns, so a second call right after gives an empty string.
std::string tls_errors() {
  std::string out;
  while (const unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!out.empty()) out += "; ";
    out += buffer;
  }
  return out;
}

// A DNS name the TLS layer can send as the server name: labels of letters, digits and hyphens.
bool is_dns_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.') {
      if (label == 0 && !(i + 1 == name.size() && i > 0)) return false;
      label = 0;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    // The count goes up before the test, so a label's 63rd character passes and its 64th refuses
    // the name.
    if (!ok || ++label > 63) return false;
  }
  return true;
}

// Takes the brackets off an IPv6 literal: "[::1]" becomes "::1", the form make_address and the
// resolver want. A host without both brackets comes back unchanged.
std::string bare_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// Set by tests of the wait for the greeting alone.
std::mutex greeting_limit_mutex;
std::optional<std::chrono::seconds> greeting_limit_for_tests;

}  // namespace

// Read when an Impl is built and again when read_greeting words its refusal, so a limit set in
// between changes the sentence but not the stream's wait.
std::chrono::seconds greeting_timeout() {
  std::lock_guard lock(greeting_limit_mutex);
  return greeting_limit_for_tests.value_or(kGreetingTimeout);
}

void set_greeting_timeout_for_tests(std::optional<std::chrono::seconds> limit) {
  std::lock_guard lock(greeting_limit_mutex);
  greeting_limit_for_tests = limit;
}

// --- The stream ---

struct Stream::Impl {
  // Declaration order matters: stream refers to io and tls, so it is built after them and
  // destroyed before them.
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_client};
  asio::ssl::stream<tcp::socket> stream{io, tls};
  std::chrono::seconds timeout = greeting_timeout();
  // A copy of the socket's descriptor, -1 until connected; atomic so that end can read it from
  // another thread without touching the asio socket.
  std::atomic<int> fd{-1};

  // Runs one asynchronous operation to its end or to the time-out. A time-out cancels it; the
  // session is then unusable, which every caller treats as the end of the connection.
  template <class Start>
  asio::error_code run(Start&& start, std::size_t* transferred, std::chrono::steady_clock::duration limit) {
    // Stays empty until the handler has run, which is how completion is told from a time-out.
    std::optional<asio::error_code> result;
    // An io_context that ran out of work stays stopped; without the restart, later runs would
    // return at once with no result.
    io.restart();
    start([&](const asio::error_code& ec, std::size_t n) {
      result = ec;
      if (transferred) *transferred = n;
    });
    io.run_for(limit);
    if (result) return *result;
    // The pending operation still refers to result and transferred in this frame and to the
    // caller's buffer. Running io until the cancelled handler has fired keeps those references
    // from outliving the call; what it reports by then is dropped in favour of ETIMEDOUT.
    asio::error_code ignored;
    stream.lowest_layer().cancel(ignored);
    io.restart();
    io.run();
    return asio::error_code(ETIMEDOUT, asio::system_category());
  }
};

Stream::Stream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Stream::~Stream() = default;

// Returns as soon as some bytes have come; 0 means the peer ended the stream. The time-out starts
// anew with each call, so a frame read in several pieces can take longer than one limit.
std::expected<std::size_t, std::string> Stream::read_some(std::span<char> out) {
  std::size_t n = 0;
  const auto ec = impl_->run(
      [&](auto&& done) {
        impl_->stream.async_read_some(asio::buffer(out.data(), out.size()),
                                      [done](const asio::error_code& e, std::size_t k) mutable { done(e, k); });
      },
      &n, impl_->timeout);
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return 0;
  if (ec) return std::unexpected(network_text(ec));
  return n;
}

// async_write finishes only when all bytes are out, so one time-out covers the whole body, however
// large. After a failure part of it may already have been sent.
std::expected<void, std::string> Stream::write_all(std::string_view bytes) {
  const auto ec = impl_->run(
      [&](auto&& done) {
        asio::async_write(impl_->stream, asio::buffer(bytes.data(), bytes.size()),
                          [done](const asio::error_code& e, std::size_t k) mutable { done(e, k); });
      },
      nullptr, impl_->timeout);
  if (ec) return std::unexpected(network_text(ec));
  return {};
}

// Counts from the next operation; one already running received its limit by value.
void Stream::set_timeout(std::chrono::seconds timeout) { impl_->timeout = timeout; }

void Stream::end() noexcept {
  // shutdown wakes a waiting read but leaves the descriptor open, so its number is not reused for
  // another socket meanwhile.
  const int fd = impl_->fd.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// --- Connecting ---

std::string shown_address(std::string_view address) { return unicode::echoed(address); }

// An empty function restores the system resolver; a lookup already under way keeps the hook it
// copied.
void set_lookup(Lookup lookup) {
  std::lock_guard guard(lookup_mutex);
  lookup_override = std::move(lookup);
}

namespace {

std::expected<std::vector<tcp::endpoint>, std::string> look_up(asio::io_context& io, std::string_view host,
                                                               std::string_view port) {
  Lookup hook;
  {
    std::lock_guard guard(lookup_mutex);
    hook = lookup_override;
  }
  std::vector<tcp::endpoint> out;
  // The hook gets the host as written, brackets included, while the resolver below gets it bare.
  if (hook) {
    auto found = hook(host, port);
    if (!found) return std::unexpected(std::move(found.error()));
    for (const auto& a : *found) {
      asio::error_code ec;
      const auto ip = asio::ip::make_address(a.ip, ec);
      // An entry whose ip text does not parse is skipped without an error; if none parses, connect
      // reports that the address did not resolve.
      if (!ec) out.emplace_back(ip, a.port);
    }
    return out;
  }
  tcp::resolver resolver(io);
  asio::error_code ec;
  const auto results = resolver.resolve(bare_host(host), std::string(port), ec);
  if (ec) return std::unexpected(ec.message());
  for (const auto& r : results) out.push_back(r.endpoint());
  return out;
}

// Each address in turn, the system's order, until one answers or the budget is spent.
std::expected<void, std::string> reach_any(Stream::Impl& impl, const std::vector<tcp::endpoint>& endpoints,
                                           const std::string& shown) {
  auto& socket = impl.stream.lowest_layer();
  const auto deadline = std::chrono::steady_clock::now() + kConnectBudget;
  asio::error_code last;
  // front() needs a non-empty list, which connect checks before calling.
  std::uint16_t last_port = endpoints.front().port();
  bool connected = false;
  for (const auto& endpoint : endpoints) {
    last_port = endpoint.port();
    // With the budget of 10 seconds, a first address that fails after 7 leaves 3 for the second. A
    // silent one can use up everything, and the next is then reported as timed out without being
    // tried.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      last = asio::error_code(ETIMEDOUT, asio::system_category());
      break;
    }
    asio::error_code ignored;
    // async_connect opens a closed socket for the endpoint's own protocol; one left open from an
    // IPv6 attempt could not reach an IPv4 address.
    socket.close(ignored);
    last = impl.run(
        [&](auto&& done) {
          socket.async_connect(endpoint, [done](const asio::error_code& e) mutable { done(e, 0); });
        },
        nullptr, left);
    if (!last) {
      connected = true;
      break;
    }
  }
  if (!connected) {
    asio::error_code ignored;
    socket.close(ignored);
    return std::unexpected(fmt::format(
        "Could not reach a host at {} within {} seconds ({}). Check the address is right, that the "
        "other machine is still hosting, and that its firewall allows incoming connections on port "
        "{} \u2014 that last one is the usual cause.",
        shown, kConnectBudget.count(), network_text(last), last_port));
  }
  return {};
}

// The certificates the host presented, each in DER, its own first.
std::vector<std::string> peer_certificates(Stream::Impl& impl) {
  std::vector<std::string> out;
  // The chain belongs to the TLS session and is not freed here. On the client side it includes the
  // host's own certificate.
  if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(impl.stream.native_handle())) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      unsigned char* der = nullptr;
      // Given a null pointer, i2d_X509 allocates the buffer itself, so it has to go back through
      // OPENSSL_free once copied.
      const int len = i2d_X509(sk_X509_value(chain, i), &der);
      if (len <= 0) continue;
      out.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(len));
      OPENSSL_free(der);
    }
  }
  return out;
}

}  // namespace

std::expected<Connection, std::string> connect(std::string_view address,
                                               std::optional<std::string_view> pinned) {
  const std::string shown = shown_address(address);
  // The last colon splits host from port: "[::1]:46600" gives "[::1]" and "46600", so an IPv6 host
  // needs its brackets.
  const auto colon = address.rfind(':');
  const std::string_view host = colon == std::string_view::npos ? address : address.substr(0, colon);
  const std::string name = bare_host(host);

  auto impl = std::make_unique<Stream::Impl>();
  SSL_CTX* ctx = impl->tls.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // No authority is consulted: the pin below is what decides. The handshake's own signatures are
  // still verified against the presented certificate's key, whatever the verify mode.
  impl->tls.set_verify_mode(asio::ssl::verify_none);

  asio::error_code ec;
  (void)asio::ip::make_address(name, ec);
  // An IP literal skips the name check and, further down, the server name extension, which carries
  // DNS names only.
  const bool is_ip = !ec;
  if (!is_ip && !is_dns_name(name))
    return std::unexpected(fmt::format("'{}' is not an address the TLS layer can name as a server.",
                                       shown_address(name)));

  // The whole address is looked up: one without a port cannot be.
  if (colon == std::string_view::npos)
    return std::unexpected(
        fmt::format("'{}' is not an address this machine can look up: invalid socket address", shown));
  auto endpoints = look_up(impl->io, host, address.substr(colon + 1));
  if (!endpoints)
    return std::unexpected(
        fmt::format("'{}' is not an address this machine can look up: {}", shown, endpoints.error()));
  if (endpoints->empty()) return std::unexpected(fmt::format("'{}' did not resolve to anything.", shown));

  if (auto reached = reach_any(*impl, *endpoints, shown); !reached) return std::unexpected(reached.error());
  auto& socket = impl->stream.lowest_layer();
  // Stored only now, because reach_any closes and reopens the socket for each address and the
  // descriptor may change with it.
  impl->fd.store(socket.native_handle());
  {
    asio::error_code ignored;
    // Turns off Nagle's delay so that small frames leave at once; a failure costs only speed.
    socket.set_option(tcp::no_delay(true), ignored);
  }

  // Must come before the handshake, whose first message carries the name.
  if (!is_ip && SSL_set_tlsext_host_name(impl->stream.native_handle(), name.c_str()) != 1)
    return std::unexpected(tls_errors());

  const auto handshake = impl->run(
      [&](auto&& done) {
        impl->stream.async_handshake(asio::ssl::stream_base::client,
                                     [done](const asio::error_code& e) mutable { done(e, 0); });
      },
      nullptr, impl->timeout);
  if (handshake) return std::unexpected(fmt::format("TLS handshake failed: {}", network_text(handshake)));

  Connection out;
  out.certificates = peer_certificates(*impl);
  if (out.certificates.empty()) return std::unexpected(std::string("the host presented no certificate"));
  // The pin concerns the first certificate alone; the rest of the chain is returned but not
  // compared.
  out.fingerprint = identity::certificate_fingerprint(out.certificates.front());
  // Nothing of the conversation leaves this machine unless the host is the one it was paired with.
  if (pinned && *pinned != out.fingerprint)
    return std::unexpected(fmt::format(
        "This is not the host this machine was paired with. Expected certificate {}, got {}. If the "
        "host was rebuilt, pair this machine again.",
        pinned->size() <= 128 ? std::string(*pinned) : shown_address(*pinned), out.fingerprint));
  // Until here impl is owned locally, so a refusal above closes the socket by destroying it.
  out.stream = std::make_unique<Stream>(std::move(impl));
  return out;
}

// --- Frames and the greeting ---

std::string FrameFailure::text() const {
  switch (kind) {
    case Kind::closed: return "the connection closed";
    case Kind::too_large: return fmt::format("the peer announced an absurd {}-byte frame", length);
    case Kind::io: break;
  }
  return message;
}

std::expected<void, FrameFailure> write_frame(wire::ByteStream& stream, std::string_view body) {
  constexpr std::uint64_t kLargestLength = 4'294'967'295;
  // Reports the cap rather than the body's real size; nothing has been written yet.
  if (body.size() > kLargestLength)
    return std::unexpected(FrameFailure{FrameFailure::Kind::too_large, kLargestLength, {}});
  auto written = wire::write_frame(stream, body);
  if (written) return {};
  auto& e = written.error();
  if (e.kind == wire::FrameError::Kind::too_large)
    return std::unexpected(FrameFailure{FrameFailure::Kind::too_large, e.length, {}});
  return std::unexpected(FrameFailure{FrameFailure::Kind::io, 0, std::move(e.message)});
}

std::expected<std::string, FrameFailure> read_frame(wire::ByteStream& stream) {
  auto read = wire::read_frame(stream);
  if (!read) {
    auto& e = read.error();
    if (e.kind == wire::FrameError::Kind::too_large)
      return std::unexpected(FrameFailure{FrameFailure::Kind::too_large, e.length, {}});
    return std::unexpected(FrameFailure{FrameFailure::Kind::io, 0, std::move(e.message)});
  }
  // A success that holds no frame means the peer closed between frames. A caller here is owed a
  // frame, so this becomes a failure too.
  if (!*read) return std::unexpected(FrameFailure{FrameFailure::Kind::closed, 0, {}});
  return std::move(**read);
}

std::expected<wire::HostGreeting, std::string> read_greeting(wire::ByteStream& stream) {
  // Qualified because the argument's type also brings wire::read_frame into the lookup, and the
  // plain name would be ambiguous.
  auto body = client::read_frame(stream);
  if (!body)
    return std::unexpected(fmt::format(
        "The host accepted the connection but did not answer within {} seconds ({}). It may have "
        "stopped hosting since the code was shown.",
        greeting_timeout().count(), body.error().text()));
  // A whole frame has arrived by now, so a failure here is about its content and gets a sentence
  // of its own.
  auto greeting = wire::read_host_greeting(*body);
  if (!greeting) return std::unexpected(fmt::format("unreadable reply from the host: {}", greeting.error()));
  return std::move(*greeting);
}

}  // namespace velquorn::net::client
