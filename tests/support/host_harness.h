#pragma once
// A running host over a test company, and a TLS client that speaks frames to it from any of the
// loopback addresses 127.0.0.1 to 127.0.0.9, so the host's per-address rules can be met from one
// machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.h"
#include "common/json.h"
#include "support/company_fixture.h"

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

// A company hosted on a port the system chose.
class HostedCompany : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::uint16_t port() const;
  std::string certificate() const;
  // A user with the password "correct horse"; grants as area word to (read, write).
  std::int64_t add_user(const std::string& login, const std::string& display_name, bool admin = false,
                        bool active = true, const std::vector<std::tuple<std::string, bool, bool>>& grants = {});
  // Opens an offer on the host and pairs a machine with it; the device token.
  std::string pair_machine(std::string_view source = "127.0.0.1", std::string_view name = "Front desk");
  // The pairing hello's proof for `code` against this host.
  std::string proof_for(std::string_view code) const;
  // A signed-in client; fails the test when the welcome does not come.
  std::unique_ptr<WireClient> sign_in(const std::string& token, const std::string& login,
                                      std::string_view source = "127.0.0.1",
                                      const std::string& password = "correct horse");
  // The greeting's JSON for a sign-in attempt that the host answers and closes.
  json try_sign_in(const std::string& token, const std::string& login, const std::string& password,
                   std::string_view source = "127.0.0.1");
  // The access log's events, oldest first.
  std::vector<std::string> access_events();

  TempDir dir;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<app::HostState> state;
  std::unique_ptr<app::CompanyDir> company_dir;
};

}  // namespace velquorn::test
