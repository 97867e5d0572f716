#include "app/serve_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velquorn::app {

namespace {

using Clock = std::chrono::steady_clock;

// What the server knows about one open connection. Written under the registry's mutex.
struct Connection {
  explicit Connection(int s) : fd(s) {}
  int fd;
  bool answering = false;  // a handler is answering a request read in full
  bool evicted = false;    // its reads were shut down to make room or to stop
  Clock::time_point waiting_since = Clock::now();
};

// The connection whose request the current thread is handling; set around process_request.
thread_local Connection* current = nullptr;
thread_local bool answered = false;
thread_local bool close_after = false;
thread_local std::function<void(bool)> answer_sent;

int remaining_ms(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

bool wait_for(int fd, short events, Clock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, remaining_ms(until));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                     : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (r != 0 || a.ss_family != AF_INET) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return false;
  ip = text;
  port = ntohs(in->sin_port);
  return true;
}

// One end of a connection, which stays what it was for as long as the connection lives: the
// library asks for both ends at every request, and each answer is a system call.
struct ConnectionEnd {
  bool known = false;
  std::string ip;
  int port = 0;

  void read(int fd, bool peer, std::string& out_ip, int& out_port) {
    if (!known) known = address_of(fd, peer, ip, port);
    if (!known) return;
    out_ip = ip;
    out_port = port;
  }
};

// One connection's byte stream, as the library reads and writes it. Reads are buffered (the
// library reads request lines a byte at a time). A short first write of an answer (the status
// line and headers) is held back and leaves with the body in one sendmsg, so the answer goes
// out as one segment instead of a header that waits for an ACK before the body may follow.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const ConnectionLimits& limits) : fd_(fd), limits_(limits) {}

  // Waits until the next request starts (or is already buffered), then starts its head deadline.
  bool next_request(std::chrono::milliseconds idle) {
    if (in_pos_ == in_len_ && !wait_for(fd_, POLLIN, Clock::now() + idle)) return false;
    head_until_ = Clock::now() + limits_.head_timeout;
    in_head_ = true;
    return true;
  }
  void head_done() { in_head_ = false; }

  bool flush() {
    if (held_.empty()) return true;
    const bool ok = send_all(nullptr, 0);
    held_.clear();
    return ok;
  }

  bool is_readable() const override {
    return in_pos_ < in_len_ || wait_for(fd_, POLLIN, read_deadline());
  }
  bool is_writable() const override {
    return wait_for(fd_, POLLOUT, Clock::now() + limits_.io_timeout);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (in_pos_ == in_len_) {
      // Whatever was written must be on its way before waiting for the client: it may be the
      // "100 Continue" the client waits for.
      if (!flush()) return -1;
      if (!wait_for(fd_, POLLIN, read_deadline())) return -1;
      if (size >= sizeof in_) return recv_some(ptr, size);
      const ssize_t n = recv_some(in_, sizeof in_);
      if (n <= 0) return n;
      in_pos_ = 0;
      in_len_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, in_len_ - in_pos_);
    std::memcpy(ptr, in_ + in_pos_, n);
    in_pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (held_.empty() && size <= kHoldLimit) {
      held_.assign(ptr, size);
      return static_cast<ssize_t>(size);
    }
    const bool ok = send_all(ptr, size);
    held_.clear();
    return ok ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { remote_.read(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { local_.read(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  static constexpr size_t kHoldLimit = 16 * 1024;

  Clock::time_point read_deadline() const {
    const auto each = Clock::now() + limits_.io_timeout;
    return in_head_ ? std::min(each, head_until_) : each;
  }

  ssize_t recv_some(char* ptr, size_t size) {
    for (;;) {
      const ssize_t n = recv(fd_, ptr, size, 0);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  // Sends what is held back followed by `size` bytes at `ptr`, all of it or fails.
  bool send_all(const char* ptr, size_t size) {
    iovec parts[2];
    int count = 0;
    if (!held_.empty()) parts[count++] = {held_.data(), held_.size()};
    if (size > 0) parts[count++] = {const_cast<char*>(ptr), size};
    int first = 0;
    while (first < count) {
      msghdr m{};
      m.msg_iov = parts + first;
      m.msg_iovlen = static_cast<size_t>(count - first);
      const ssize_t n = sendmsg(fd_, &m, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_for(fd_, POLLOUT, Clock::now() + limits_.io_timeout))
          continue;
        return false;
      }
      auto sent = static_cast<size_t>(n);
      while (first < count && sent >= parts[first].iov_len) sent -= parts[first++].iov_len;
      if (first < count) {
        parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
        parts[first].iov_len -= sent;
      }
    }
    return true;
  }

  int fd_;
  const ConnectionLimits& limits_;
  char in_[8192];
  size_t in_pos_ = 0;
  size_t in_len_ = 0;
  bool in_head_ = false;
  Clock::time_point head_until_{};
  std::string held_;
  mutable ConnectionEnd remote_;
  mutable ConnectionEnd local_;
};

// One thread per connection, started as connections arrive and kept for the next ones, up to
// `max` threads; beyond that, connections wait for a thread. The registry keeps the number of
// connections below the limit, so a connection over it only waits to be refused or to evict.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t max) : max_(max) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard g(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_.size() < max_)
      threads_.emplace_back([this] { work(); });
    else
      wake_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard g(mutex_);
      done_ = true;
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads) t.join();
  }

 private:
  void work() {
    std::unique_lock l(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(l, [&] { return !jobs_.empty() || done_; });
      --idle_;
      if (jobs_.empty()) return;
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      l.unlock();
      fn();
      l.lock();
    }
  }

  const size_t max_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool done_ = false;
};

// A connection refused for want of room is told so before it is closed.
void refuse_busy(int fd) {
  static const std::string answer = [] {
    const std::string body = R"("the server has too many open connections")";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }();
  send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

struct ConnectionServer::Registry {
  // The registry of the server whose request the current thread is handling.
  static thread_local Registry* current;

  mutable std::mutex mutex;
  std::list<Connection*> open;
  bool stopping = false;

  // Shuts down the reading side only: a blocked read wakes and sees the end, while an answer
  // being written still reaches the client.
  static void end_reading(Connection& c) {
    c.evicted = true;
    ::shutdown(c.fd, SHUT_RD);
  }

  bool admit(Connection& c, size_t max) {
    std::lock_guard g(mutex);
    if (stopping) return false;
    size_t live = 0;
    for (auto* o : open) live += !o->evicted;
    if (live >= max) {
      Connection* oldest = nullptr;
      for (auto* o : open)
        if (!o->evicted && !o->answering && (!oldest || o->waiting_since < oldest->waiting_since))
          oldest = o;
      if (!oldest) return false;
      end_reading(*oldest);
    }
    open.push_back(&c);
    return true;
  }

  void remove(Connection& c) {
    std::lock_guard g(mutex);
    open.remove(&c);
  }

  void set_answering(Connection& c, bool on) {
    std::lock_guard g(mutex);
    c.answering = on;
    if (!on) c.waiting_since = Clock::now();
  }

  bool is_stopping() const {
    std::lock_guard g(mutex);
    return stopping;
  }
};

thread_local ConnectionServer::Registry* ConnectionServer::Registry::current = nullptr;

ConnectionServer::ConnectionServer(ConnectionLimits limits)
    : limits_(limits), registry_(std::make_unique<Registry>()) {
  // A few threads beyond the limit take the connections that come while evicted ones close.
  const size_t threads = limits_.max_connections + 8;
  new_task_queue = [threads] { return new ConnectionThreads(threads); };
  set_tcp_nodelay(true);
  set_keep_alive_max_count(1000000);
  const auto idle = std::chrono::duration_cast<std::chrono::seconds>(limits_.idle_timeout);
  set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(idle.count())));
  set_read_timeout(limits_.io_timeout);
  set_write_timeout(limits_.io_timeout);
}

ConnectionServer::~ConnectionServer() = default;

void ConnectionServer::widen_backlog() {
  const socket_t s = svr_sock_;
  if (s != INVALID_SOCKET) ::listen(s, SOMAXCONN);
}

void ConnectionServer::answering() {
  if (!current || !Registry::current) return;
  answered = true;
  Registry::current->set_answering(*current, true);
}

void ConnectionServer::close_after_answer() { close_after = true; }

bool ConnectionServer::client_present() {
  if (!current) return true;
  pollfd p{current->fd, POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return true;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

void ConnectionServer::after_answer(std::function<void(bool sent)> sent) {
  answer_sent = std::move(sent);
}

void ConnectionServer::stop_connections() {
  std::lock_guard g(registry_->mutex);
  registry_->stopping = true;
  for (auto* c : registry_->open)
    if (!c->answering) Registry::end_reading(*c);
}

std::size_t ConnectionServer::open_connections() const {
  std::lock_guard g(registry_->mutex);
  return registry_->open.size();
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  const int on = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Connection conn(sock);
  if (!registry_->admit(conn, limits_.max_connections)) {
    if (!registry_->is_stopping()) refuse_busy(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }
  ConnectionStream stream(sock, limits_);
  bool ok = true;
  for (auto wait = limits_.head_timeout;; wait = limits_.idle_timeout) {
    if (registry_->is_stopping() || !stream.next_request(wait)) break;
    bool closed = false;
    current = &conn;
    Registry::current = registry_.get();
    answered = false;
    close_after = false;
    ok = process_request(stream, registry_->is_stopping(), closed, [&](httplib::Request& req) {
      stream.head_done();
      // Answers go over loopback only, where compressing costs far more than it saves: the
      // library compresses at Brotli's highest quality, tens of milliseconds for every answer.
      req.headers.erase("Accept-Encoding");
      // Every answer is whole: a download counts as fetched only when all of it went out, and
      // nothing the page loads needs a part of a file.
      req.headers.erase("Range");
      req.ranges.clear();
    });
    current = nullptr;
    Registry::current = nullptr;
    ok = stream.flush() && ok;
    if (answer_sent) std::exchange(answer_sent, nullptr)(ok);
    registry_->set_answering(conn, false);
    if (!ok || closed || !answered || close_after) break;
  }
  registry_->remove(conn);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace velquorn::app
