#pragma once
// A TLS client that speaks the host's frames from any of the loopback addresses 127.0.0.1 to
// 127.0.0.9, so the host's per-address rules can be met from one machine. The host's tests and
// its benchmark both drive the host with it; it needs nothing of GoogleTest.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace velquorn::test {

// One client connection. Every read waits at most `wait` for the host.
class WireClient {
 public:
  WireClient(std::uint16_t port, std::string_view source = "127.0.0.1",
             std::chrono::milliseconds wait = std::chrono::milliseconds(15000));
  ~WireClient();
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  // Connected at the TCP level (the host may still close it at once).
  bool connected() const { return fd_ >= 0; }
  // The TLS handshake; false when the host closed the connection instead.
  bool handshake();
  // The certificate the host presented (DER).
  std::string peer_certificate() const;

  bool send_raw(std::string_view bytes);
  bool send_frame(std::string_view body);
  bool send_json(const json& body) { return send_frame(body.dump()); }
  // The next frame's body; nothing when the host closed (cleanly or not) or the wait ran out.
  std::optional<std::string> read_frame();
  std::optional<json> read_json();
  // True when the host has closed: a read gives end of stream or an error within the wait.
  bool closed_by_host();
  bool timed_out() const { return timed_out_; }
  // How long a read waits from now on.
  void set_wait(std::chrono::milliseconds wait);

  // A request and its reply in one.
  std::optional<json> call(std::string_view command, json args = nullptr, std::uint64_t id = 1);

 private:
  bool read_exact(char* out, std::size_t n);
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool timed_out_ = false;
};

}  // namespace velquorn::test
