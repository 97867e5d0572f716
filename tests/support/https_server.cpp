/*
 * Serves one fixed reply over TLS on loopback, with one thread accepting connections and one more
 * for each connection. The constructor sets up the certificate and the listening socket before it
 * starts the accepting thread; each connection then does its handshake, reads a request, records
 * it and answers. One mutex guards the recorded requests, the list of threads and the two flags
 * that end the server. A connection holding back its reply sleeps on the condition variable until
 * the destructor releases it.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace velquorn::test {

namespace fs = std::filesystem;

HttpsServer::Reply HttpsServer::answer(int status, const std::string& body,
                                       const std::string& content_type) {
  Reply r;
  // The reason phrase is always "Status"; the length counts bytes, so status 404 with body "{}"
  // gives "HTTP/1.1 404 Status" and "Content-Length: 2".
  r.head = fmt::format(
      "HTTP/1.1 {} Status\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
      status, content_type, body.size());
  r.body = body;
  return r;
}

HttpsServer::HttpsServer(Reply reply) : reply_(std::move(reply)) {
  // A client that hangs up early (it has seen an error status, or its time ran out) must not end
  // the test program when the rest of the reply is written.
  std::signal(SIGPIPE, SIG_IGN);
  const TestCertificate& cert = test_certificate();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert.certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, cert.key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("the test server's TLS set-up failed");
  ctx_ = ctx;

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname then overwrites addr with the one it gave.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("the test server cannot listen on loopback");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsServer::~HttpsServer() {
  {
    // Both flags change under the mutex, so a thread between testing released_ and going to sleep
    // cannot miss the notification.
    std::lock_guard g(mutex_);
    released_ = true;
    stopping_ = true;
  }
  released_cv_.notify_all();
  // The acceptor is joined first because it alone adds to connections_; after that the list can be
  // walked without the lock.
  acceptor_.join();
  for (auto& t : connections_) t.join();
  ::close(listener_);
  // Freed only once every serving thread has ended, since each makes its SSL object from this
  // context.
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::url(const std::string& path) const {
  return fmt::format("https://127.0.0.1:{}{}", port_, path);
}

std::vector<std::string> HttpsServer::requests() const {
  // Returns a copy, as serving threads may still be adding requests.
  std::lock_guard g(mutex_);
  return requests_;
}

void HttpsServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard g(mutex_);
      if (stopping_) return;
    }
    pollfd p{listener_, POLLIN, 0};
    // The wait is cut into 20 ms pieces so that stopping_ is looked at again even when no client
    // comes.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A client that connects and then says nothing must not keep the server from stopping.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::lock_guard g(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpsServer::serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  const auto wait_for_release = [this] {
    std::unique_lock lock(mutex_);
    released_cv_.wait(lock, [this] { return released_; });
  };
  const auto send = [ssl](const std::string& bytes) {
    // An empty part counts as sent without calling SSL_write, whose result for zero bytes would
    // not read as success.
    return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  };
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buffer[4096];
    // A read may bring part of the body along with the head; those bytes stay in request and count
    // towards the length below.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // A body announced by Content-Length is read too, so tests can compare its bytes.
    if (const auto head_end = request.find("\r\n\r\n"); head_end != std::string::npos) {
      std::size_t length = 0;
      std::string lower;
      for (const char c : request.substr(0, head_end)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The search text starts with the line break so that it matches only at the start of a
      // header line, and it is 17 characters long. For "\r\nContent-Length: 12" strtoul starts at
      // " 12", skips the space and gives 12.
      if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      while (request.size() < head_end + 4 + length) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
    }
    {
      std::lock_guard g(mutex_);
      // Recorded before anything is sent, so a client that has its answer will find its request in
      // requests(). A request cut short is recorded as far as it came.
      requests_.push_back(request);
    }
    if (reply_.hold_head) wait_for_release();
    // A held part is not sent after the release either: the wait just ends and the connection
    // closes.
    if (!reply_.hold_head && send(reply_.head)) {
      if (reply_.hold_body) wait_for_release();
      if (!reply_.hold_body && send(reply_.body)) SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace velquorn::test
