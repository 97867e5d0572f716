#pragma once
// The loopback server as the benchmarks drive it: the program's server and dispatcher on a thread
// of their own, and a kept-alive connection that posts a call and reads its answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/embedded_page.h"
#include "app/serve.h"
#include "bench_support.h"

namespace velquorn::bench {

// A loopback server on its own thread, serving `table`'s commands.
class Served {
 public:
  Served(app::CommandTable table, std::function<void(app::StateRegistry&)> states)
      : table_(std::move(table)) {
    states(states_);
    table_.freeze();
    dispatcher_ = std::make_unique<app::Dispatcher>(table_, states_);
    server_ = std::make_unique<app::LoopbackServer>(*dispatcher_, app::embedded_page());
    bench::require(server_->bind(0).has_value(), "bind");
    runner_ = std::thread([this] { (void)server_->run(); });
    cookie_ = server_->cookie_name() + "=" + server_->token();
  }
  int port() const { return server_->port(); }
  const std::string& cookie() const { return cookie_; }
  app::StateRegistry& states() { return states_; }

 private:
  app::StateRegistry states_;
  app::CommandTable table_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
  std::unique_ptr<app::LoopbackServer> server_;
  std::thread runner_;
  std::string cookie_;
};

// A kept-alive connection as a browser holds it: Nagle off, each request in one write.
class Connection {
 public:
  Connection(int port, std::string cookie) : cookie_(std::move(cookie)), port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bench::require(connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "connect");
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~Connection() { close(fd_); }

  // Posts one call and reads its answer; gives the status. Without `answer` the reply's bytes are
  // counted into `answer_bytes` (when given) and dropped as they arrive, so that a benchmark of
  // the server's memory in this process does not count a copy of a long reply held here.
  int call(std::string_view command, std::string_view body, std::string* answer = nullptr,
           std::size_t* answer_bytes = nullptr) {
    const std::string request = fmt::format(
        "POST /ipc/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: http://127.0.0.1:{}\r\n"
        "Cookie: {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
        command, port_, port_, cookie_, body.size(), body);
    bench::require(send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size()),
            "send");
    in_.clear();
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos) {
      receive();
      head_end = in_.find("\r\n\r\n");
    }
    const std::string head = in_.substr(0, head_end + 2);
    const int status = std::stoi(head.substr(9, 3));
    in_.erase(0, head_end + 4);
    if (answer) answer->clear();
    std::size_t got = 0;
    // Takes up to `n` bytes of the body from the front of what has arrived.
    const auto take = [&](std::size_t n) {
      n = std::min(n, in_.size());
      if (answer) answer->append(in_, 0, n);
      got += n;
      in_.erase(0, n);
      return n;
    };
    if (const auto cl = head.find("Content-Length: "); cl != std::string::npos) {
      for (std::size_t left = std::stoul(head.substr(cl + 16)); left > 0;) {
        if (in_.empty()) receive();
        left -= take(left);
      }
    } else {
      // A long reply leaves in chunks as it is written: each a hexadecimal size line, the bytes
      // and a line end, until a chunk of size 0 and the empty line after it.
      bench::require(head.find("Transfer-Encoding: chunked") != std::string::npos,
                     "neither Content-Length nor chunks");
      for (;;) {
        std::size_t line_end;
        while ((line_end = in_.find("\r\n")) == std::string::npos) receive();
        const std::size_t size = std::stoul(in_.substr(0, line_end), nullptr, 16);
        in_.erase(0, line_end + 2);
        for (std::size_t left = size; left > 0;) {
          if (in_.empty()) receive();
          left -= take(left);
        }
        while (in_.size() < 2) receive();
        in_.erase(0, 2);
        if (size == 0) break;
      }
    }
    if (answer_bytes) *answer_bytes = got;
    return status;
  }

 private:
  void receive() {
    char buf[16384];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    bench::require(n > 0, "the server closed the connection");
    in_.append(buf, static_cast<std::size_t>(n));
  }

  std::string cookie_;
  int port_;
  int fd_ = -1;
  std::string in_;
};

}  // namespace velquorn::bench
