#include "support/host_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "boundary/wire.h"
#include "commands/hosting/hosting_commands.h"
#include "net/host_server.h"
#include "db/database.h"
#include "services/security/password_hash.h"

namespace velquorn::test {

// --- the client ----------------------------------------------------------------------------------

WireClient::WireClient(std::uint16_t port, std::string_view source, std::chrono::milliseconds wait) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, std::string(source).c_str(), &from.sin_addr);
  set_wait(wait);
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void WireClient::set_wait(std::chrono::milliseconds wait) {
  if (fd_ < 0) return;
  timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

WireClient::~WireClient() {
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
}

bool WireClient::handshake() {
  if (fd_ < 0) return false;
  ctx_ = SSL_CTX_new(TLS_client_method());
  // The client pins by fingerprint; the chain is not checked here.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  const bool ok = SSL_connect(ssl_) == 1;
  ERR_clear_error();
  return ok;
}

std::string WireClient::peer_certificate() const {
  if (!ssl_) return {};
  X509* cert = SSL_get1_peer_certificate(ssl_);
  if (!cert) return {};
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  std::string out(reinterpret_cast<char*>(der), n > 0 ? static_cast<std::size_t>(n) : 0);
  OPENSSL_free(der);
  X509_free(cert);
  return out;
}

bool WireClient::send_raw(std::string_view bytes) {
  if (!ssl_ || bytes.empty()) return ssl_ != nullptr;
  std::size_t written = 0;
  const bool ok = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size();
  ERR_clear_error();
  return ok;
}

bool WireClient::send_frame(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(body);
  return send_raw(out);
}

bool WireClient::read_exact(char* out, std::size_t n) {
  std::size_t have = 0;
  while (have < n) {
    std::size_t got = 0;
    if (SSL_read_ex(ssl_, out + have, n - have, &got) != 1) {
      timed_out_ = errno == EAGAIN || errno == EWOULDBLOCK;
      ERR_clear_error();
      return false;
    }
    have += got;
  }
  return true;
}

std::optional<std::string> WireClient::read_frame() {
  if (!ssl_) return std::nullopt;
  unsigned char head[4];
  if (!read_exact(reinterpret_cast<char*>(head), 4)) return std::nullopt;
  const std::uint32_t n = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                          (std::uint32_t{head[2]} << 8) | head[3];
  std::string body(n, '\0');
  if (n > 0 && !read_exact(body.data(), n)) return std::nullopt;
  return body;
}

std::optional<json> WireClient::read_json() {
  auto body = read_frame();
  if (!body) return std::nullopt;
  return json::parse(*body, nullptr, false);
}

bool WireClient::closed_by_host() {
  if (!ssl_) return true;
  char byte = 0;
  std::size_t got = 0;
  timed_out_ = false;
  if (SSL_read_ex(ssl_, &byte, 1, &got) == 1) return false;
  timed_out_ = errno == EAGAIN || errno == EWOULDBLOCK;
  ERR_clear_error();
  return !timed_out_;
}

std::optional<json> WireClient::call(std::string_view command, json args, std::uint64_t id) {
  if (!send_json(json{{"id", id}, {"command", command}, {"args", std::move(args)}})) return std::nullopt;
  return read_json();
}

// --- the hosted company -------------------------------------------------------------------------

namespace {
const net::NetworkProbe kNoProbe{.lan_address = [] { return std::optional<std::string>(); },
                                 .adapters = [] { return std::vector<net::Adapter>(); }};
}

void HostedCompany::SetUp() {
  // A host that closes while a frame is still being written must not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  db = fresh_company(dir.path());
  state = std::make_shared<app::HostState>(db);
  company_dir = std::make_unique<app::CompanyDir>(app::CompanyDir{dir.path()});
  auto started = hosting_commands::start_hosting(*company_dir, *state, db, 0, kNoProbe);
  ASSERT_TRUE(started) << started.error().to_string();
}

void HostedCompany::TearDown() { hosting_commands::end_hosting(*state); }

std::uint16_t HostedCompany::port() const {
  return hosting_commands::current_status(*state, kNoProbe)["port"].get<std::uint16_t>();
}

std::string HostedCompany::certificate() const {
  return state->with([](const auto& host) { return host ? host->certificate : std::string(); });
}

std::int64_t HostedCompany::add_user(const std::string& login, const std::string& display_name, bool admin,
                                     bool active, const std::vector<std::tuple<std::string, bool, bool>>& grants) {
  const password_hash::Salt salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const auto hash = password_hash::hash("correct horse", salt);
  EXPECT_TRUE(hash);
  auto conn = db->lock();
  auto st = conn.prepare(
      "INSERT INTO users (login, display_name, password_hash, is_admin, is_active) VALUES (?1, ?2, ?3, ?4, ?5)");
  EXPECT_TRUE(st);
  st->bind_all(login, display_name, *hash, admin, active);
  EXPECT_TRUE(st->run());
  const auto id = conn.last_insert_rowid();
  for (const auto& [area, read, write] : grants) {
    auto g = conn.prepare("INSERT INTO user_grants (user_id, area, can_read, can_write) VALUES (?1, ?2, ?3, ?4)");
    g->bind_all(id, area, read, write);
    EXPECT_TRUE(g->run());
  }
  return id;
}

std::string HostedCompany::proof_for(std::string_view code) const {
  auto proof = boundary::wire::pairing_proof(boundary::wire::pairing_code_normalise(code), certificate());
  EXPECT_TRUE(proof);
  return proof ? *proof : std::string();
}

std::string HostedCompany::pair_machine(std::string_view source, std::string_view name) {
  auto code = hosting_commands::begin_pairing(*state);
  EXPECT_TRUE(code);
  WireClient client(port(), source);
  EXPECT_TRUE(client.handshake());
  client.send_json({{"pair", {{"device_name", name}, {"proof", proof_for(*code)}}}});
  const auto greeting = client.read_json();
  EXPECT_TRUE(greeting && greeting->contains("paired")) << (greeting ? greeting->dump() : "no greeting");
  if (!greeting || !greeting->contains("paired")) return {};
  return (*greeting)["paired"]["device_token"].get<std::string>();
}

json HostedCompany::try_sign_in(const std::string& token, const std::string& login, const std::string& password,
                                std::string_view source) {
  WireClient client(port(), source);
  if (!client.handshake()) return nullptr;
  client.send_json({{"hello", {{"device_token", token}, {"login", login}, {"password", password}}}});
  auto greeting = client.read_json();
  return greeting ? *greeting : json(nullptr);
}

std::unique_ptr<WireClient> HostedCompany::sign_in(const std::string& token, const std::string& login,
                                                   std::string_view source, const std::string& password) {
  auto client = std::make_unique<WireClient>(port(), source);
  EXPECT_TRUE(client->handshake());
  client->send_json({{"hello", {{"device_token", token}, {"login", login}, {"password", password}}}});
  const auto greeting = client->read_json();
  EXPECT_TRUE(greeting && greeting->contains("welcome")) << (greeting ? greeting->dump() : "no greeting");
  return client;
}

std::vector<std::string> HostedCompany::access_events() {
  std::vector<std::string> out;
  auto conn = db->lock();
  auto st = conn.prepare("SELECT event FROM access_log ORDER BY id");
  while (st && *st->step()) out.push_back(*st->get_text(0));
  return out;
}

}  // namespace velquorn::test
