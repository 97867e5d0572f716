#pragma once
// The loopback server as the benchmarks drive it: the program's server and dispatcher on a thread
// of their own, and a kept-alive connection that posts a call and reads its answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

  // Posts one call and reads its answer; gives the status.
  int call(std::string_view command, std::string_view body, std::string* answer = nullptr) {
    const std::string request = fmt::format(
        "POST /ipc/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: http://127.0.0.1:{}\r\n"
        "Cookie: {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
        command, port_, port_, cookie_, body.size(), body);
    bench::require(send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size()),
            "send");
    in_.clear();
    std::size_t head_end = std::string::npos, length = 0;
    for (;;) {
      char buf[16384];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      bench::require(n > 0, "the server closed the connection");
      in_.append(buf, static_cast<std::size_t>(n));
      if (head_end == std::string::npos) {
        head_end = in_.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        const auto at = in_.find("Content-Length: ");
        bench::require(at != std::string::npos && at < head_end, "no Content-Length");
        length = std::stoul(in_.substr(at + 16));
      }
      if (in_.size() >= head_end + 4 + length) break;
    }
    if (answer) *answer = in_.substr(head_end + 4, length);
    return std::stoi(in_.substr(9, 3));
  }

 private:
  std::string cookie_;
  int port_;
  int fd_ = -1;
  std::string in_;
};

}  // namespace velquorn::bench
