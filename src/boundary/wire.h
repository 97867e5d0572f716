#pragma once
// What travels between a client machine and the host, over any byte stream (the TLS session in
// use, a memory buffer in tests): length-prefixed frames, the five messages, the device token
// and its hash, the pairing code and its proof, and the refusals the host layer sends itself.
// Host and client share this one codec.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "boundary/boundary_types.h"
#include "common/json.h"

namespace velquorn::boundary::wire {

// The largest body a frame may carry, that number included.
inline constexpr std::size_t kMaxFrameBytes = 8'388'608;

// A byte stream the frames travel over.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to `out.size()` bytes into `out`; 0 when the stream has ended; a description on failure.
  virtual std::expected<std::size_t, std::string> read_some(std::span<char> out) = 0;
  // All of `bytes`, then whatever the stream needs so they leave the machine.
  virtual std::expected<void, std::string> write_all(std::string_view bytes) = 0;
};

struct FrameError {
  enum class Kind : std::uint8_t { too_large, io };
  Kind kind = Kind::io;
  std::uint64_t length = 0;  // too_large: the announced or offered length
  std::string message;       // io: what the stream reported
};

// One frame's body; nothing when the stream ended before a whole length prefix (the peer closed
// between frames); an error for a length above `limit` (the body is left unread) or an I/O
// failure, a stream ending inside a body included. The buffer grows as the bytes arrive, to at
// most about twice what has come, so a peer announcing a large body and sending little makes the
// reader hold little.
std::expected<std::optional<std::string>, FrameError> read_frame(ByteStream& stream,
                                                                 std::size_t limit = kMaxFrameBytes);

// The length prefix and the body; a body above the limit is refused and nothing is written.
std::expected<void, FrameError> write_frame(ByteStream& stream, std::string_view body);

// --- Messages ---------------------------------------------------------------------------------

struct PairHello {
  std::string device_name;
  std::string proof;
};
struct SignInHello {
  std::string device_token;
  std::string login;
  std::string password;
};
using ClientHello = std::variant<PairHello, SignInHello>;

struct PairedGreeting {
  std::string device_token;
};
struct WelcomeGreeting {
  std::string display_name;
};
struct RefusedGreeting {
  std::string message;
};
using HostGreeting = std::variant<PairedGreeting, WelcomeGreeting, RefusedGreeting>;

struct BoundaryRequest {
  std::uint64_t id = 0;
  std::string command;
  json args;  // null when absent
  // Set when the arguments repeat a member: the request itself is readable, and its operation
  // answers `invalid_args` with this text before anything runs.
  std::optional<std::string> args_fault;
  // The client joins a reply sent as a run of frames (net/reply_pieces.h), so one longer than a
  // frame may carry can still reach it. Written as `"pieces":true` only when set: a host that
  // does not know the member passes it by and answers in one frame, as before.
  bool joins_pieces = false;
};

struct BoundaryReply {
  std::uint64_t id = 0;
  BoundaryResult outcome;
};

// The readers answer the message or the JSON reader's description of the fault.
std::expected<ClientHello, std::string> read_client_hello(std::string_view body);
std::expected<HostGreeting, std::string> read_host_greeting(std::string_view body);
std::expected<BoundaryRequest, std::string> read_boundary_request(std::string_view body);
std::expected<BoundaryReply, std::string> read_boundary_reply(std::string_view body);

// The writers give compact JSON text; text that is not UTF-8 is written with replacement
// characters rather than failing.
std::string write_client_hello(const ClientHello& hello);
std::string write_host_greeting(const HostGreeting& greeting);
std::string write_boundary_request(const BoundaryRequest& request);
std::string write_boundary_reply(std::uint64_t id, const BoundaryResult& outcome);

// A reply's value that its command already wrote as JSON text (long lists are written item by
// item): carried to `write_boundary_reply` as it is and put into the reply unchanged, since
// reading it back into a tree only to write the same text again cost as much as the read.
json written_value(std::string_view text);
// The text of a written value; null for any other value.
const json::binary_t* written_text(const json& value);
// The value itself: a written value read back, any other as it is.
json plain_value(const json& value);

// The error's wire form: code, message, then details (left out when the error has none).
json error_json(const BoundaryError& error);

// The `refused` greeting with `message`, as one frame.
std::expected<void, FrameError> send_refusal(ByteStream& stream, std::string_view message);

// --- Device token and pairing proof -------------------------------------------------------------

// A new device token: 32 bytes of the secure random source as 64 lower-case hexadecimal digits;
// nothing when the source fails.
std::optional<std::string> new_device_token();

// What the host stores of a token: the lower-case hex SHA-256 of its text exactly as it arrived.
std::string token_hash(std::string_view token);

// The ASCII letters and digits of `code`, in order, letters upper-cased.
std::string pairing_code_normalise(std::string_view code);

// The proof of knowing the code shown on the host: Argon2id of the normalised code, salted with
// the SHA-256 of the host certificate's DER bytes, as 64 lower-case hexadecimal digits. The slow
// hash is what keeps an eavesdropper from trying every short code against a proof seen once.
std::expected<std::string, std::string> pairing_proof(std::string_view code,
                                                      std::string_view certificate_der);

// Compares a received proof with the expected one in constant time for equal lengths.
bool proof_matches(std::string_view expected, std::string_view given);

// --- The host layer's own refusals --------------------------------------------------------------

namespace refusal {
inline constexpr std::string_view kUnreadableGreeting = "That was not a greeting this host can read.";
inline constexpr std::string_view kNotPairing = "The host is not pairing right now.";
inline constexpr std::string_view kCodeExpired =
    "That pairing code has expired. Start pairing again on the host.";
inline constexpr std::string_view kPairingRefused =
    "Pairing was refused. Check the code on the host screen and try again.";
inline constexpr std::string_view kNotPaired =
    "This machine is not paired with the host. Pair it first.";
inline constexpr std::string_view kBadSignIn = "Validation error: That name and password don't match.";
std::string could_not_record_device(std::string_view database_error);
std::string too_many_attempts(std::int64_t seconds);
}  // namespace refusal

BoundaryError invalid_request(std::string_view reader_error);
BoundaryError device_revoked();
BoundaryError unknown_command(std::string_view command);
BoundaryError not_permitted(OperationKind kind, Area area);
// The refusal of an operation's grant, naming both areas of a read either one lets through.
BoundaryError not_permitted(const BoundaryOperation& op);
BoundaryError maintenance(std::string_view holder);

}  // namespace velquorn::boundary::wire
