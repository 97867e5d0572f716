// A whole host session over memory: the input is what a client sends (its hello, then requests),
// the company a migrated one in memory with one paired machine and one administrator. Whatever
// arrives, the session ends, writes only whole frames, and its first frame is a greeting; the
// company's books are rolled back after each input.
#include <argon2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "boundary/company_host_records.h"
#include "boundary/wire.h"
#include "db/database.h"
#include "fuzz/fuzz_target.h"
#include "net/host_session.h"

namespace {

namespace net = velquorn::net;
namespace wire = velquorn::boundary::wire;

class MemoryStream final : public net::SessionStream {
 public:
  explicit MemoryStream(std::string_view input) : input_(input) {}
  void expect_frame(std::optional<net::Duration>, net::Duration) override {}
  std::expected<std::size_t, std::string> read_some(std::span<char> out) override {
    // Small pieces, as over a network.
    const std::size_t n = std::min({out.size(), input_.size() - at_, std::size_t{7}});
    std::copy_n(input_.data() + at_, n, out.data());
    at_ += n;
    return n;
  }
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    written.append(bytes);
    return {};
  }
  std::string written;

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

struct Company {
  std::shared_ptr<velquorn::db::Database> db;
  net::HostShared shared;
};

Company& company() {
  static Company c = [] {
    auto opened = velquorn::db::Database::open(":memory:");
    if (!opened) std::abort();
    Company made;
    made.db = std::shared_ptr<velquorn::db::Database>(std::move(*opened));
    auto conn = made.db->lock();
    // The corpus signs in with the token "a" * 64 and the login "boss" / "pw". The stored hash
    // names Argon2id's smallest cost, which the sign-in reads from it and verifies through the same
    // path: at the standard cost every sign-in spent more on the hash than the session on the
    // input.
    const unsigned char salt[16] = {};
    char hash[128];
    if (argon2id_hash_encoded(1, 8, 1, "pw", 2, salt, sizeof salt, 32, hash, sizeof hash) != ARGON2_OK)
      std::abort();
    auto user = conn.prepare("INSERT INTO users (login, display_name, password_hash, is_admin) VALUES ('boss', 'Boss', ?1, 1)");
    auto device = conn.prepare("INSERT INTO paired_devices (device_name, token_hash) VALUES ('Desk', ?1)");
    if (!user || !device) std::abort();
    user->bind(1, std::string(hash));
    device->bind(1, wire::token_hash(std::string(64, 'a')));
    if (!user->run() || !device->run()) std::abort();
    made.shared = net::HostShared{.db = made.db,
                                  .records = std::make_shared<velquorn::boundary::CompanyHostRecords>(),
                                  .certificate = "certificate",
                                  .pairing = std::make_shared<net::PairingHolder>(),
                                  .throttle = std::make_shared<net::SignInThrottle>(),
                                  .host_key = nullptr,
                                  .after_request = {}};
    return made;
  }();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& c = company();
  auto conn = c.db->lock();
  if (!conn.exec("SAVEPOINT fuzz")) std::abort();
  // No hold-back carries over from one input to the next.
  c.shared.throttle = std::make_shared<net::SignInThrottle>();
  MemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  net::serve_session(c.shared, stream, "127.0.0.1");

  // What was written is whole frames, the first a greeting.
  std::string_view out = stream.written;
  bool first = true;
  while (!out.empty()) {
    if (out.size() < 4) std::abort();
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(out[0])} << 24) |
                            (std::uint32_t{static_cast<unsigned char>(out[1])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(out[2])} << 8) | static_cast<unsigned char>(out[3]);
    if (out.size() < 4 + std::size_t{n}) std::abort();
    const auto body = out.substr(4, n);
    if (first ? !wire::read_host_greeting(body) : !wire::read_boundary_reply(body)) std::abort();
    first = false;
    out.remove_prefix(4 + std::size_t{n});
  }
  if (!conn.exec("ROLLBACK TO fuzz") || !conn.exec("RELEASE fuzz")) std::abort();
  return 0;
}
