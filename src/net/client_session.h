#pragma once
// Pairing with a host, signing in to it and carrying one request to it and its reply back. The
// commands of the client family (commands/hosting/client_commands.h) keep the signed-in connection
// in the client state and call these.
//
// A signed-in connection is two TLS connections signed in with the same hello: the main one
// carries the user's requests, the light one the page's lease keeping and polling, so a long
// request never holds up a lease renewal until the lease runs out. Each has its own lock and
// numbers its own requests from 1; a transport failure on either ends both.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.h"
#include "net/client_connection.h"
#include "net/client_profile.h"
#include "net/reply_pieces.h"

namespace velquorn::net {

struct Channel {
  std::mutex lock;  // held from writing a request until its reply has been read
  std::unique_ptr<client::Stream> stream;
  std::uint64_t next_id = 1;  // the light connection's; the main one's lives in the client state
};

struct HostConnection {
  std::string display_name;  // from the host's welcome
  Channel main;
  Channel light;
  std::atomic<bool> ended{false};

  // Shuts both connections; a request waiting on either then fails. Safe from any thread.
  void end() noexcept;
};

namespace client {

inline constexpr std::string_view kNotConnected = "Not connected to a host. Sign in first.";
inline constexpr std::string_view kNotPaired = "This machine is not paired with a host yet. Pair it first.";
inline constexpr std::string_view kOutOfOrder = "the host answered out of order";
inline constexpr std::string_view kPairingLocked =
    "This machine's pairing is kept under a company's encryption password that is not entered here. "
    "Enter the encryption password of the company that was open when this machine paired, or pair it "
    "again.";

// The largest base64 text of one uploaded file; a larger one is refused before it is sent.
inline constexpr std::size_t kUploadLimit = 7'000'000;
inline constexpr std::string_view kUploadTooLarge =
    "That file is too big to send to the host (5 MB or more). Add it at the host machine, or use a smaller copy.";

// Which connection a remote operation travels on, and how long its reply may take.
bool travels_light(std::string_view command);
std::chrono::seconds reply_timeout(std::string_view command);

// Pairs this machine: the address trimmed and given the default port when it has none, the proof
// of `code` over the certificate the host presents, and on success the stored pairing. Answers the
// pairing as the page sees it, or the sentence that ended it. The token is kept as `guard` seals it.
std::expected<json, std::string> pair(const std::filesystem::path& root, std::string_view address,
                                      std::string_view code, std::string_view device_name,
                                      const TokenGuard& guard = {});

struct SignedIn {
  std::shared_ptr<HostConnection> connection;
  std::string address;
};
// Signs `login` in on both connections, the light one only once the main one is welcomed, and
// records the login as the last one. Keeps nothing of the password. The kept token is opened by
// `guard` (kPairingLocked when it cannot be) and kept again as it seals it; a token that cannot be
// sealed now leaves the file as it was.
std::expected<SignedIn, std::string> sign_in(const std::filesystem::path& root, std::string_view login,
                                             std::string_view password, const TokenGuard& guard = {});

// The outcome of one request as the page receives it: {"ok": value} or {"err": {code, message}}.
struct Outcome {
  json result;
  bool transport = false;  // the connection can no longer be used
};
Outcome exchange(Channel& channel, std::uint64_t id, std::string_view command, const json& args,
                 std::chrono::seconds timeout);
// The same as text, the request asking for a long reply as a run of frames (net/reply_pieces.h):
// while it arrives it is handed on through the thread's reply outlet when one is open, and joined
// whole otherwise.
pieces::Answer exchange_text(Channel& channel, std::uint64_t id, std::string_view command, const json& args,
                             std::chrono::seconds timeout);

// The reply body to request `id`, read as the page receives it.
Outcome read_reply(std::string_view body, std::uint64_t id);

// An upload among the arguments that is too large to send: {"err": …}, or nothing.
std::optional<json> refuse_large_upload(const json& args);

}  // namespace client
}  // namespace velquorn::net
