/*
 * Listens for clients and serves each over TLS on its own thread. start_listener opens the socket
 * and hands it to a HostListener, whose accept thread checks each address against limits_ and
 * starts a session thread. That thread wraps the descriptor in a TlsSessionStream, which makes
 * Asio's asynchronous calls block with a deadline, and passes it to serve_session. The threads
 * share sessions_, guarded by sessions_mutex_, and the atomic stop_. stop() ends the accept thread
 * first, so the list cannot grow while the sessions are shut down and joined.
 */
#include "net/host_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/file_io.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace velquorn::net {

// --- the TLS configuration ----------------------------------------------------------------------

class TlsConfig {
 public:
  TlsConfig() : context(asio::ssl::context::tls_server) {}
  asio::ssl::context context;
};

namespace {

std::string openssl_reason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::unexpected<std::string> tls_failed() {
  return std::unexpected(fmt::format("TLS configuration failed: {}", openssl_reason()));
}

}  // namespace

std::expected<std::shared_ptr<TlsConfig>, std::string> make_tls_config(const identity::HostIdentity& identity) {
  // Errors left on this thread by earlier calls would otherwise be reported as the reason for a
  // failure here.
  ERR_clear_error();
  auto config = std::make_shared<TlsConfig>();
  SSL_CTX* ctx = config->context.native_handle();
  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) || !SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION))
    return tls_failed();
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  const auto* cert = reinterpret_cast<const unsigned char*>(identity.certificate.data());
  if (SSL_CTX_use_certificate_ASN1(ctx, static_cast<int>(identity.certificate.size()), cert) != 1) return tls_failed();
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(identity.private_key.data());
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &key_bytes, static_cast<long>(identity.private_key.size()));
  if (!key) return tls_failed();
  const int used = SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own reference once it accepts the key, so ours is dropped whatever the
  // result. A key that does not belong to the certificate fails at the latest in the next check.
  EVP_PKEY_free(key);
  if (used != 1 || SSL_CTX_check_private_key(ctx) != 1) return tls_failed();
  return config;
}

namespace {

using std::chrono::steady_clock;

// Linux limits a thread name to 15 characters, and vq-host-session uses all of them; a longer one
// would be refused.
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The probes that find a vanished peer (host_server.h). A failure leaves the connection as it
// was: it is still served, only without the bound.
void keep_alive(int fd) {
  // 60 idle seconds plus 6 probes of 10 seconds make 120, the same as kUnacknowledgedMs. Change
  // them together: on Linux TCP_USER_TIMEOUT, when set, overrides the probe count in deciding when
  // a silent connection fails.
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepaliveIdleSeconds, sizeof kKeepaliveIdleSeconds);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepaliveIntervalSeconds, sizeof kKeepaliveIntervalSeconds);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepaliveProbes, sizeof kKeepaliveProbes);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs);
}

// --- one connection's TLS stream, with its deadlines ----------------------------------------------

// Reads and writes run on the session's own io_context, on the session's thread, each against a
// deadline timer: the socket's own time-out options do not bound Asio's operations.
class TlsSessionStream final : public SessionStream {
 public:
  // On success the stream owns fd and closes it when destroyed; on failure fd is closed here and
  // read_some reports the error. no_delay sends small frames without waiting for earlier data to
  // be acknowledged.
  TlsSessionStream(asio::ssl::context& tls, int fd) : timer_(io_), stream_(io_, tls) {
    asio::error_code ec;
    stream_.lowest_layer().assign(asio::ip::tcp::v4(), fd, ec);
    assigned_ = !ec;
    if (!assigned_) ::close(fd);
    stream_.lowest_layer().set_option(asio::ip::tcp::no_delay(true), ec);
  }

  // Call before every frame, as read_some leaves deadline_ set. A given from_now bounds the whole
  // frame; without it the wait for the first byte is open, and after_first_byte counts from the
  // first read that returns.
  void expect_frame(std::optional<Duration> from_now, Duration after_first_byte) override {
    deadline_.reset();
    if (from_now) deadline_ = steady_clock::now() + *from_now;
    after_first_byte_ = after_first_byte;
  }

  std::expected<std::size_t, std::string> read_some(std::span<char> out) override {
    if (!assigned_) return std::unexpected(std::string("the connection could not be taken over"));
    // The handshake runs in the first read, on the session's thread, so a slow client does not
    // hold up the accept loop. It shares deadline_ with the frame that follows: both must fit in
    // it.
    if (!handshaken_) {
      const auto ec = run(deadline_, [&](auto done) {
        stream_.async_handshake(asio::ssl::stream_base::server,
                                [done](const asio::error_code& e) mutable { done(e, 0); });
      });
      if (ec) return std::unexpected(ec.message());
      handshaken_ = true;
    }
    std::size_t n = 0;
    const auto ec = run(deadline_, [&](auto done) { stream_.async_read_some(asio::buffer(out.data(), out.size()), done); }, &n);
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return 0;
    if (ec) return std::unexpected(ec.message());
    // Set once per frame: later reads keep the same point in time, so bytes trickling in do not
    // extend it.
    if (!deadline_) deadline_ = steady_clock::now() + after_first_byte_;
    return n;
  }

  // Each call gets its own kWriteTimeout for all the bytes. The handshake belongs to read_some, so
  // nothing can be written before a first read.
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    if (!assigned_ || !handshaken_) return std::unexpected(std::string("the connection is not open"));
    const auto ec = run(steady_clock::now() + kWriteTimeout, [&](auto done) {
      asio::async_write(stream_, asio::buffer(bytes.data(), bytes.size()), done);
    });
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  int native_handle() { return assigned_ ? stream_.lowest_layer().native_handle() : -1; }
  void close() {
    asio::error_code ignored;
    stream_.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.lowest_layer().close(ignored);
  }

 private:
  // Blocks until the operation has finished or the deadline has cancelled it. Whichever completes
  // first cancels the other, and io_.run() returns only when no handler is left, so the references
  // to these locals stay valid.
  template <class Start>
  asio::error_code run(std::optional<steady_clock::time_point> deadline, Start start, std::size_t* n = nullptr) {
    asio::error_code result;
    bool timed_out = false;
    start([&](const asio::error_code& ec, std::size_t bytes) {
      result = ec;
      if (n) *n = bytes;
      timer_.cancel();
    });
    if (deadline) {
      timer_.expires_at(*deadline);
      timer_.async_wait([&](const asio::error_code& ec) {
        if (ec) return;
        timed_out = true;
        asio::error_code ignored;
        stream_.lowest_layer().cancel(ignored);
      });
    }
    // An io_context that ran out of work stays stopped; without restart the next run() would
    // return at once.
    io_.restart();
    io_.run();
    if (timed_out) return asio::error::timed_out;
    return result;
  }

  // Declared first: the timer and the stream are built on it and must be destroyed before it.
  asio::io_context io_;
  asio::steady_timer timer_;
  asio::ssl::stream<asio::ip::tcp::socket> stream_;
  bool assigned_ = false;
  bool handshaken_ = false;
  std::optional<steady_clock::time_point> deadline_;
  Duration after_first_byte_ = kRequestFrameTimeout;
};

// --- the listener --------------------------------------------------------------------------------

constexpr int kBacklog = 128;
// Bounds how long the accept loop takes to notice stop_ while idle, how often it then collects
// finished sessions, and the rest after a failed accept.
constexpr int kPauseMs = 150;

class HostListener final : public Listener {
 public:
  HostListener(HostShared shared, std::shared_ptr<TlsConfig> tls, int listen_fd, std::uint16_t port)
      : shared_(std::move(shared)), tls_(std::move(tls)), listen_fd_(listen_fd), port_(port) {}
  ~HostListener() override { stop(); }

  void begin() {
    accept_thread_ = std::thread([this] {
      name_thread("vq-host-accept");
      accept_loop();
    });
  }

  std::uint16_t port() const override { return port_; }
  const ConnectionLimits& limits() const override { return *limits_; }

  // A second call finds no joinable thread, no descriptor and an empty list. The listening socket
  // is closed only after the accept thread, which uses it, has ended. Do not call this from a
  // session thread, which would have to join itself.
  void stop() override {
    std::lock_guard once(stop_mutex_);
    stop_.store(true);
    if (accept_thread_.joinable()) accept_thread_.join();
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      listen_fd_ = -1;
    }
    {
      // shutdown wakes a blocked session but leaves the descriptor for that session to close. The
      // lock ends before the joins below, because a session needs it to finish.
      std::lock_guard guard(sessions_mutex_);
      for (auto& s : sessions_)
        if (s.fd >= 0) ::shutdown(s.fd, SHUT_RDWR);
    }
    // The sessions end at their next read or write; the list itself is no longer changed by anyone
    // but them marking their own entry.
    for (auto& s : sessions_)
      if (s.thread.joinable()) s.thread.join();
    sessions_.clear();
  }

 private:
  struct Session {
    int fd = -1;  // -1 once the session closes its socket itself
    bool done = false;
    std::thread thread;
  };

  void accept_loop() {
    while (!stop_.load()) {
      // The time-out lets the loop see stop_ without a connection arriving. accept4 follows even
      // then: the listening socket is non-blocking, so with nobody waiting it gives EAGAIN.
      pollfd waiting{listen_fd_, POLLIN, 0};
      (void)::poll(&waiting, 1, kPauseMs);
      reap_finished();
      if (stop_.load()) break;
      sockaddr_in peer{};
      socklen_t peer_len = sizeof peer;
      const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
      if (fd < 0) {
        // Other errors, such as running out of descriptors, can leave the connection queued; poll
        // would then return at once and the loop would spin without this pause.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        continue;
      }
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      std::string address(text);
      if (limits_->admit(address, clock::steady_now()) != ConnectionLimits::Verdict::admitted) {
        ::close(fd);
        continue;
      }
      keep_alive(fd);
      start_session(fd, std::move(address));
    }
  }

  void start_session(int fd, std::string address) {
    auto slot = std::make_shared<ConnectionSlot>(limits_, address);
    std::lock_guard guard(sessions_mutex_);
    auto& entry = sessions_.emplace_back();
    entry.fd = fd;
    try {
      // The thread keeps a reference to its entry. List nodes do not move when others are added,
      // removed or spliced, and the entry of a started thread is destroyed only after the join.
      entry.thread = std::thread([this, &entry, fd, slot, address = std::move(address)]() mutable {
        name_thread("vq-host-session");
        session_main(entry, fd, address, *slot);
        slot.reset();
      });
    } catch (const std::system_error&) {
      // No thread: the place is given back and the connection closed, as if the session had ended.
      sessions_.pop_back();
      ::close(fd);
    }
  }

  void session_main(Session& entry, int fd, const std::string& address, ConnectionSlot& slot) {
    {
      TlsSessionStream stream(tls_->context, fd);
      serve_session(shared_, stream, address, &slot);
      // The mark comes before the stream closes the socket, since the number may then be reused
      // and stop() would shut down another connection. At the end of the block the guard is
      // released first, then the stream is destroyed.
      std::lock_guard guard(sessions_mutex_);
      entry.fd = -1;  // from here the socket is ours alone to close
    }
    std::lock_guard guard(sessions_mutex_);
    entry.done = true;
  }

  void reap_finished() {
    // Finished entries are moved out under the lock and joined without it, so other sessions are
    // not held up.
    std::list<Session> finished;
    {
      std::lock_guard guard(sessions_mutex_);
      for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto next = std::next(it);
        if (it->done) finished.splice(finished.end(), sessions_, it);
        it = next;
      }
    }
    for (auto& s : finished) s.thread.join();
  }

  HostShared shared_;
  std::shared_ptr<TlsConfig> tls_;
  std::shared_ptr<ConnectionLimits> limits_ = std::make_shared<ConnectionLimits>();
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex stop_mutex_;
  std::thread accept_thread_;
  std::mutex sessions_mutex_;
  std::list<Session> sessions_;
};

// The program's own phrase for a system error, as everywhere the page shows one.
std::string system_text(int error) { return file_io::os_error_text(error); }

}  // namespace

std::expected<std::unique_ptr<Listener>, std::string> start_listener(HostShared shared, std::shared_ptr<TlsConfig> tls,
                                                                      const ListenerOptions& options) {
  const std::string bind_text = fmt::format("0.0.0.0:{}", options.port);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(fmt::format("could not bind {}: {}", bind_text, system_text(errno)));
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_ANY);
  where.sin_port = htons(options.port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, kBacklog) != 0) {
    // Saved first, as close may change errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(fmt::format("could not bind {}: {}", bind_text, system_text(error)));
  }
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(system_text(error));
  }
  // With port 0 the system chooses a free port, so the number port() reports is read back from the
  // socket.
  sockaddr_in bound{};
  socklen_t bound_len = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_len) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(system_text(error));
  }
  auto listener = std::make_unique<HostListener>(std::move(shared), std::move(tls), fd, ntohs(bound.sin_port));
  // If the thread cannot be started, the listener is destroyed on return and its stop() closes fd.
  try {
    listener->begin();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return listener;
}

}  // namespace velquorn::net
