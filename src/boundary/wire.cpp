/*
 * Translates between bytes on a stream and the boundary's messages. `read_frame` and `write_frame`
 * carry length-prefixed bodies; the `read_` functions parse a body, check it against the schemas
 * here through `args::read` and build typed messages, and the `write_` functions do the reverse.
 * Greetings are tagged objects, while requests and replies have plain members. A request whose
 * arguments repeat a key is still read, with the fault noted, so that it can be answered under its
 * own id. The token, proof and refusal helpers at the end keep no state.
 */
#include "boundary/wire.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "boundary/remote_args.h"
#include "common/json_depth.h"
#include "common/json_long_texts.h"
#include "common/sha256.h"
#include "common/text_cut.h"
#include "services/security/password_hash.h"

namespace velquorn::boundary::wire {

namespace {

// How much of a body is asked of the stream at once; the buffer grows by at most this much
// beyond what has arrived.
constexpr std::size_t kReadChunk = 64 * 1024;

// Compact output with UTF-8 left as it is. Invalid bytes become the replacement character; the
// library's default would throw on them.
std::string dump(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

std::expected<json, std::string> parse_body(std::string_view body) {
  auto read = parse_json_without_repeated_keys(body);
  if (!read.value) return std::unexpected(std::move(read.problem));
  return std::move(*read.value);
}

// --- Schemas of the messages' inner records ---

constexpr args::Field kPairFields[] = {{.name = "device_name", .type = args::Type::text},
                                       {.name = "proof", .type = args::Type::text}};
constexpr args::Field kHelloFields[] = {{.name = "device_token", .type = args::Type::text},
                                        {.name = "login", .type = args::Type::text},
                                        {.name = "password", .type = args::Type::text}};
constexpr args::Field kPairedFields[] = {{.name = "device_token", .type = args::Type::text}};
constexpr args::Field kWelcomeFields[] = {{.name = "display_name", .type = args::Type::text}};
constexpr args::Field kRefusedFields[] = {{.name = "message", .type = args::Type::text}};
// `args` is listed here, but `read_boundary_request` takes it out before the schema is applied and
// carries it separately.
constexpr args::Field kRequestFields[] = {
    {.name = "id", .type = args::Type::u64},
    {.name = "command", .type = args::Type::text},
    {.name = "args", .type = args::Type::value, .presence = args::Presence::optional},
    {.name = "pieces", .type = args::Type::boolean, .presence = args::Presence::optional}};
constexpr args::Field kErrorFields[] = {
    {.name = "code", .type = args::Type::text},
    {.name = "message", .type = args::Type::text},
    {.name = "details", .type = args::Type::value, .presence = args::Presence::optional}};
// `err` is missing on purpose: `read_boundary_reply` reads it with its own schema.
constexpr args::Field kReplyFields[] = {
    {.name = "id", .type = args::Type::u64},
    {.name = "ok", .type = args::Type::value, .presence = args::Presence::optional}};

const args::Schema kPairSchema{"pair", kPairFields};
const args::Schema kHelloSchema{"hello", kHelloFields};
const args::Schema kPairedSchema{"paired", kPairedFields};
const args::Schema kWelcomeSchema{"welcome", kWelcomeFields};
const args::Schema kRefusedSchema{"refused", kRefusedFields};
const args::Schema kRequestSchema{"BoundaryRequest", kRequestFields};
const args::Schema kErrorSchema{"BoundaryError", kErrorFields};
const args::Schema kReplySchema{"BoundaryReply", kReplyFields};

// An enumeration written as an object with one member, whose name picks the variant.
struct Tagged {
  // Points into the static variant arrays, not into the parsed body, so it stays valid after the
  // body is gone.
  std::string_view variant;
  json fields;
};
// `variants` and `schemas` run in parallel: entry i of one belongs to entry i of the other, and
// both must have the same length. {"pair": {...}} gives the variant "pair" with its fields read by
// `kPairSchema`.
std::expected<Tagged, std::string> read_tagged(const json& v, std::string_view enum_name,
                                               std::span<const std::string_view> variants,
                                               std::span<const args::Schema* const> schemas) {
  if (!v.is_object())
    return std::unexpected(
        fmt::format("invalid type: {}, expected enum {}", args::describe_found(v), enum_name));
  // An empty object and one with two variants are both refused, since neither picks a single
  // variant.
  if (v.size() != 1)
    return std::unexpected(fmt::format(
        "invalid length {}, expected enum {} as a map with exactly one member", v.size(), enum_name));
  const auto first = v.begin();
  const std::string& name = first.key();
  const json& inner = first.value();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] != name) continue;
    auto fields = args::read(*schemas[i], inner);
    if (!fields) return std::unexpected(std::move(fields.error()));
    return Tagged{variants[i], std::move(*fields)};
  }
  // Three variants are listed as "`paired`, `welcome` or `refused`", two as "`pair` or `hello`".
  std::string expected;
  for (std::size_t i = 0; i < variants.size(); ++i)
    expected += fmt::format("{}`{}`", i == 0 ? "" : (i + 1 == variants.size() ? " or " : ", "), variants[i]);
  const std::string shown = json_words::quote(name);
  return std::unexpected(fmt::format("unknown variant `{}`, expected {}", shown.substr(1, shown.size() - 2), expected));
}

// For fields that `args::read` has already checked as text; a missing or non-string member throws.
std::string text_of(const json& fields, const char* name) { return fields.at(name).get<std::string>(); }

// Where a request that repeats a key repeats it. Only a repeat inside `args` leaves the request
// readable; the values of `id` and `command` are kept as scalars on the way, since the body as a
// whole could not be built.
class RepeatLocator {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return scalar(nullptr); }
  bool boolean(bool v) { return scalar(v); }
  bool number_integer(number_integer_t v) { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) { return scalar(v); }
  bool string(string_t& v) { return scalar(std::move(v)); }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    // A key can only come inside an object, so there is an open entry to look at.
    auto& top = open_.back();
    // Remembers which top-level member the parser is in; every deeper value belongs to it until
    // the next top-level key.
    if (open_.size() == 1) current_top_ = k;
    if (!top.keys.insert(k).second) {
      // A depth above 1 is needed as well: a second `args` at the top level is a repeat in the
      // request itself and makes it unreadable.
      if (open_.size() > 1 && in_args()) {
        // Only the first repeat is kept, since the fault names one field.
        if (!args_repeat) args_repeat = k;
        return true;
      }
      unreadable = true;
      return false;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    unreadable = true;
    return false;
  }

  // Set when the request cannot be answered by id: a repeat outside `args`, nesting too deep or
  // broken JSON.
  bool unreadable = false;
  std::optional<std::string> args_repeat;
  json top = json::object();  // id and command, as far as they were scalars

 private:
  // One entry for each object or array still open. Keys are gathered per object, so the same name
  // in two sibling objects is no repeat; an array's set stays empty.
  struct Open {
    bool object;
    std::set<std::string> keys;
  };
  bool in_args() const { return current_top_ == "args"; }
  bool scalar(json v) {
    // Depth 1 under an object means a direct member of the request. An `id` nested somewhere in
    // `args` is deeper and is passed over.
    if (open_.size() == 1 && open_.front().object && (current_top_ == "id" || current_top_ == "command"))
      top[current_top_] = std::move(v);
    return true;
  }
  bool open(bool object) {
    // Counts the containers already open, so exactly `kMaxJsonDepth` of them may be nested. This
    // second parse has to keep the limit itself.
    if (open_.size() >= kMaxJsonDepth) {
      unreadable = true;
      return false;
    }
    // An `id` or `command` given as an object or array is kept as an empty one, so the schema
    // later reports its wrong type ("invalid type: map, expected u64") instead of a missing field.
    if (open_.size() == 1 && open_.front().object && (current_top_ == "id" || current_top_ == "command"))
      top[current_top_] = object ? json::object() : json::array();
    open_.push_back(Open{object, {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  std::vector<Open> open_;
  std::string current_top_;
};

// Each array of names must keep the order of the array of schemas beneath it, because
// `read_tagged` pairs them by index.
constexpr std::string_view kHelloVariants[] = {"pair", "hello"};
const args::Schema* const kHelloSchemas[] = {&kPairSchema, &kHelloSchema};
constexpr std::string_view kGreetingVariants[] = {"paired", "welcome", "refused"};
const args::Schema* const kGreetingSchemas[] = {&kPairedSchema, &kWelcomeSchema, &kRefusedSchema};

}  // namespace

// --- Frames ---

std::expected<std::optional<std::string>, FrameError> read_frame(ByteStream& stream, std::size_t limit) {
  // The length comes as four bytes, highest first: 00 01 00 05 is 65541. A read may bring fewer
  // bytes than asked for, hence the loop.
  std::array<char, 4> prefix{};
  std::size_t got = 0;
  while (got < prefix.size()) {
    auto n = stream.read_some(std::span(prefix).subspan(got));
    if (!n) return std::unexpected(FrameError{FrameError::Kind::io, 0, std::move(n.error())});
    // The peer closed between frames, possibly after part of a length: not an error.
    if (*n == 0) return std::optional<std::string>{};
    got += *n;
  }
  // Each byte goes through unsigned char first; a plain char may be signed, and 0x80 would then
  // spread ones over the higher bits.
  const std::uint64_t length = (std::uint64_t{static_cast<unsigned char>(prefix[0])} << 24) |
                               (std::uint64_t{static_cast<unsigned char>(prefix[1])} << 16) |
                               (std::uint64_t{static_cast<unsigned char>(prefix[2])} << 8) |
                               std::uint64_t{static_cast<unsigned char>(prefix[3])};
  // The caller's limit can only lower the bound, never raise it. The body is left unread, so the
  // stream no longer stands at the start of a frame and can't be used for another one.
  if (length > std::min(limit, kMaxFrameBytes))
    return std::unexpected(FrameError{FrameError::Kind::too_large, length, {}});
  std::string body;
  std::size_t have = 0;
  // A length of 0 skips the loop and returns an empty string, which is different from the empty
  // optional of a closed connection.
  while (have < length) {
    const std::size_t want = std::min<std::size_t>(length - have, kReadChunk);
    // Memory follows what has arrived, not what the prefix claims. For a length of 100000 the
    // buffer starts at 65536 bytes; if 1000 of them arrive, it grows to 66536 for the next read.
    if (body.size() < have + want) body.resize(have + want);
    auto n = stream.read_some(std::span(body.data() + have, want));
    if (!n) return std::unexpected(FrameError{FrameError::Kind::io, length, std::move(n.error())});
    // Once the length has been read, a close is an error, because part of a promised body is
    // missing.
    if (*n == 0)
      return std::unexpected(
          FrameError{FrameError::Kind::io, length, "the connection ended inside a frame"});
    have += *n;
  }
  body.resize(have);
  return std::optional<std::string>(std::move(body));
}

std::expected<void, FrameError> write_frame(ByteStream& stream, std::string_view body) {
  if (body.size() > kMaxFrameBytes)
    return std::unexpected(FrameError{FrameError::Kind::too_large, body.size(), {}});
  // The size check above comes first, so the narrowing to 32 bits loses nothing as long as
  // `kMaxFrameBytes` fits in them.
  const auto n = static_cast<std::uint32_t>(body.size());
  const char prefix[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 8), static_cast<char>(n)};
  // Prefix and body are joined so that a single `write_all` carries the whole frame.
  std::string frame;
  frame.reserve(4 + body.size());
  frame.append(prefix, 4).append(body);
  if (auto w = stream.write_all(frame); !w)
    return std::unexpected(FrameError{FrameError::Kind::io, body.size(), std::move(w.error())});
  return {};
}

// --- Messages ---

std::expected<ClientHello, std::string> read_client_hello(std::string_view body) {
  auto v = parse_body(body);
  if (!v) return std::unexpected(std::move(v.error()));
  auto tagged = read_tagged(*v, "ClientHello", kHelloVariants, kHelloSchemas);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const json& f = tagged->fields;
  if (tagged->variant == "pair") return PairHello{text_of(f, "device_name"), text_of(f, "proof")};
  // `read_tagged` lets only the two listed variants through, so what is not "pair" is "hello". A
  // new variant needs its own branch before this line.
  return SignInHello{text_of(f, "device_token"), text_of(f, "login"), text_of(f, "password")};
}

std::expected<HostGreeting, std::string> read_host_greeting(std::string_view body) {
  auto v = parse_body(body);
  if (!v) return std::unexpected(std::move(v.error()));
  auto tagged = read_tagged(*v, "HostGreeting", kGreetingVariants, kGreetingSchemas);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const json& f = tagged->fields;
  if (tagged->variant == "paired") return PairedGreeting{text_of(f, "device_token")};
  if (tagged->variant == "welcome") return WelcomeGreeting{text_of(f, "display_name")};
  // The last of the three variants, reached by elimination.
  return RefusedGreeting{text_of(f, "message")};
}

// Gives a request in two cases: the body parses cleanly, or its only trouble is a repeated key
// inside `args`. In the second case `args` stays null and `args_fault` names the key, for `answer`
// to report once the user's rights are checked.
std::expected<BoundaryRequest, std::string> read_boundary_request(std::string_view body) {
  // A file sent among the arguments is read apart, so the frame is not held three or four times
  // over while it is read.
  auto read = parse_json_setting_long_texts_apart(body, kMaxJsonDepth);
  json whole;
  std::optional<std::string> args_fault;
  if (read.value) {
    whole = std::move(*read.value);
  } else {
    // Malformed JSON ends here; only a repeated key is worth a second look.
    if (!read.repeated_key) return std::unexpected(std::move(read.problem));
    // A repeat inside the arguments is the operation's fault to answer, not the frame's.
    RepeatLocator locate;
    try {
      // The body is parsed a second time, now as events, because no document could be built from
      // it the first time.
      json::sax_parse(body.begin(), body.end(), &locate);
    } catch (const std::exception&) {
      locate.unreadable = true;
    }
    // Whatever the second pass trips over, the client gets the first parser's text.
    if (locate.unreadable || !locate.args_repeat) return std::unexpected(std::move(read.problem));
    // Holds only `id` and `command`, so `pieces` reads as false for such a request.
    whole = std::move(locate.top);
    args_fault = fmt::format("duplicate field `{}`", *locate.args_repeat);
  }
  if (!whole.is_object())
    return std::unexpected(fmt::format("invalid type: {}, expected struct BoundaryRequest",
                                       args::describe_found(whole)));
  json args_value = nullptr;
  // Moved out and then erased before the schema is applied, so `args::read` does not copy what may
  // be a large value. Absent arguments stay null.
  if (auto it = whole.find("args"); it != whole.end()) args_value = std::move(*it);
  whole.erase("args");
  auto fields = args::read(kRequestSchema, whole);
  if (!fields) return std::unexpected(std::move(fields.error()));
  // `pieces` is null when it was left out, and null does not equal true, so the flag is set only
  // by an explicit true.
  return BoundaryRequest{(*fields)["id"].get<std::uint64_t>(), text_of(*fields, "command"),
                         std::move(args_value), std::move(args_fault), (*fields)["pieces"] == true};
}

std::expected<BoundaryReply, std::string> read_boundary_reply(std::string_view body) {
  auto v = parse_body(body);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!v->is_object())
    return std::unexpected(
        fmt::format("invalid type: {}, expected struct BoundaryReply", args::describe_found(*v)));
  const bool has_ok = v->contains("ok");
  const bool has_err = v->contains("err");
  // Equal flags mean both members or neither. Presence is what counts, not the value:
  // {"id":7,"ok":null} is a success with a null result.
  if (has_ok == has_err)
    return std::unexpected(std::string(has_ok ? "a reply carries both `ok` and `err`"
                                              : "missing field `ok` or `err`"));
  auto fields = args::read(kReplySchema, *v);
  if (!fields) return std::unexpected(std::move(fields.error()));
  BoundaryReply reply{(*fields)["id"].get<std::uint64_t>(), json(nullptr)};
  if (has_ok) {
    reply.outcome = std::move((*v)["ok"]);
    return reply;
  }
  const json& err = (*v)["err"];
  auto e = args::read(kErrorSchema, err);
  if (!e) return std::unexpected(std::move(e.error()));
  BoundaryError error{text_of(*e, "code"), text_of(*e, "message"), std::nullopt};
  // Keeps an absent `details` apart from one given as null, which the schema alone would turn into
  // the same null. An `err` sent as an array has no names to look for, so its details are always
  // set.
  if (!err.is_object() || err.contains("details")) error.details = (*e)["details"];
  reply.outcome = std::unexpected(std::move(error));
  return reply;
}

// Each variant is written under the name `read_client_hello` looks for; the two must change
// together.
std::string write_client_hello(const ClientHello& hello) {
  json v = json::object();
  if (const auto* p = std::get_if<PairHello>(&hello)) {
    v["pair"] = json{{"device_name", p->device_name}, {"proof", p->proof}};
  } else {
    const auto& h = std::get<SignInHello>(hello);
    v["hello"] = json{{"device_token", h.device_token}, {"login", h.login}, {"password", h.password}};
  }
  return dump(v);
}

std::string write_host_greeting(const HostGreeting& greeting) {
  json v = json::object();
  if (const auto* p = std::get_if<PairedGreeting>(&greeting))
    v["paired"] = json{{"device_token", p->device_token}};
  else if (const auto* w = std::get_if<WelcomeGreeting>(&greeting))
    v["welcome"] = json{{"display_name", w->display_name}};
  else
    v["refused"] = json{{"message", std::get<RefusedGreeting>(greeting).message}};
  return dump(v);
}

std::string write_boundary_request(const BoundaryRequest& request) {
  json v = json::object();
  v["id"] = request.id;
  v["command"] = request.command;
  v["args"] = request.args;
  // Written only when true, since the reader takes an absent `pieces` as false. `args_fault` is
  // never written: it is something the reader finds out.
  if (request.joins_pieces) v["pieces"] = true;
  return dump(v);
}

json error_json(const BoundaryError& error) {
  json v = json::object();
  v["code"] = error.code;
  // Handlers that answer without a command build their own messages: the bound is kept here too.
  v["message"] = unicode::bounded_refusal(error.message);
  // Left out when unset but written as null when set to null, the difference `read_boundary_reply`
  // restores.
  if (error.details) v["details"] = *error.details;
  return v;
}

namespace {
// Marks the binary values that are written JSON text; nothing the host reads is ever binary.
constexpr std::uint8_t kWrittenText = 0x76;
}  // namespace

// Wraps text that is already JSON so that it can travel as a result without being parsed. The text
// must be valid JSON, because the reply takes it in byte for byte. The wrapping works only for a
// result as a whole: `write_boundary_reply` looks for the mark on the outcome itself, not inside
// it.
json written_value(std::string_view text) {
  return json::binary(json::binary_t::container_type(text.begin(), text.end()), kWrittenText);
}

// The pointer leads into `value` and is good only as long as that lives. A binary without the
// subtype is not taken for written text.
const json::binary_t* written_text(const json& value) {
  if (!value.is_binary()) return nullptr;
  const auto& bytes = value.get_binary();
  return bytes.has_subtype() && bytes.subtype() == kWrittenText ? &bytes : nullptr;
}

// For callers that need to look inside a result: written text is parsed back, and anything else is
// copied as it is.
json plain_value(const json& value) {
  if (const auto* text = written_text(value)) return json::parse(text->begin(), text->end());
  return value;
}

std::string write_boundary_reply(std::uint64_t id, const BoundaryResult& outcome) {
  // Written around the value rather than through a copy of it inside a new object: a reply may
  // be megabytes.
  std::string out = fmt::format("{{\"id\":{},", id);
  if (outcome) {
    out += "\"ok\":";
    if (const auto* text = written_text(*outcome)) {
      // The extra byte is for the closing brace, so a large reply is not reallocated just to add
      // it.
      out.reserve(out.size() + text->size() + 1);
      out.append(text->begin(), text->end());
    } else {
      out += dump(*outcome);
    }
  } else {
    out += "\"err\":";
    out += dump(error_json(outcome.error()));
  }
  out += '}';
  return out;
}

// The refusal goes out as a `refused` greeting, so a client waiting for its greeting can read it.
std::expected<void, FrameError> send_refusal(ByteStream& stream, std::string_view message) {
  return write_frame(stream, write_host_greeting(RefusedGreeting{std::string(message)}));
}

// --- Token and proof ---

std::optional<std::string> new_device_token() {
  // 32 random bytes become 64 hex characters. RAND_bytes returns 1 only on success; otherwise
  // there is no token at all rather than a predictable one.
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  return sha256::hex(bytes);
}

// Hashes the token's hex text, not the 32 bytes behind it, so both sides of a comparison must
// start from the same spelling.
std::string token_hash(std::string_view token) { return sha256::hex_digest(token); }

// Keeps ASCII letters and digits and raises the letters, so "ab-12 c" and "AB12C" are the same
// code. Spaces, dashes and all non-ASCII bytes drop out, whatever the locale.
std::string pairing_code_normalise(std::string_view code) {
  std::string out;
  for (const char c : code) {
    if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

std::expected<std::string, std::string> pairing_proof(std::string_view code,
                                                      std::string_view certificate_der) {
  // The certificate's digest is the salt, which ties the proof to that certificate: the same code
  // with another one gives another proof. Both ends must use the same DER bytes.
  const auto salt = sha256::digest(certificate_der);
  std::array<unsigned char, 32> out{};
  if (auto d = password_hash::derive(pairing_code_normalise(code), salt, out); !d)
    return std::unexpected(std::move(d.error()));
  return sha256::hex(out);
}

bool proof_matches(std::string_view expected, std::string_view given) {
  // CRYPTO_memcmp needs equal lengths, so a different length is settled first.
  if (expected.size() != given.size()) return false;
  // The time this takes does not depend on where the first difference lies, so a reply's delay
  // does not show how much of a guess was right. Hex case counts as a difference.
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

// --- Refusals ---

namespace refusal {
std::string could_not_record_device(std::string_view database_error) {
  return fmt::format("could not record the device: {}", database_error);
}
std::string too_many_attempts(std::int64_t seconds) {
  // Never tells the user to wait 0 seconds: 0 or a negative rest is shown as 1.
  return fmt::format("Too many attempts. Try again in {} seconds.", std::max<std::int64_t>(seconds, 1));
}
}  // namespace refusal

BoundaryError invalid_request(std::string_view reader_error) {
  return BoundaryError::make("invalid_request",
                             fmt::format("That was not a request this host can read: {}", reader_error));
}

BoundaryError device_revoked() {
  return BoundaryError::make(
      "device_revoked",
      "This machine's access to the host has been revoked. Ask an administrator to pair it again.");
}

BoundaryError unknown_command(std::string_view command) {
  // The name is the client's own text, so it passes through `unicode::echoed` before it enters the
  // message.
  return BoundaryError::make("unknown_command",
                             fmt::format("'{}' is not a command this host understands.", unicode::echoed(command)));
}

// The wording follows the kind: a refused read names the area, a refused write says it can still
// be looked at, and the rest ask for an administrator.
BoundaryError not_permitted(OperationKind kind, Area area) {
  switch (kind) {
    case OperationKind::read:
      return BoundaryError::make("not_permitted", fmt::format("You don't have access to {}.", area_name(area)));
    case OperationKind::write:
      return BoundaryError::make("not_permitted",
                                 fmt::format("You can look at {}, but not change it.", area_name(area)));
    case OperationKind::admin:
    case OperationKind::any:
      break;
  }
  return BoundaryError::make("not_permitted", "Only an administrator can do that.");
}

BoundaryError not_permitted(const BoundaryOperation& op) {
  // Only a read open through two areas names both of them; every other refusal takes the general
  // wording.
  if (op.kind != OperationKind::read || op.or_area == Area::none) return not_permitted(op.kind, op.area);
  const auto titled = [](Area area) {
    std::string name(area_name(area));
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char may hold.
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  };
  return BoundaryError::make("not_permitted",
                             fmt::format("You don't have access to {} or {}.", titled(op.area), titled(op.or_area)));
}

// The holder is given twice, in the sentence for the user and in the details, where a client can
// read it without parsing the text.
BoundaryError maintenance(std::string_view holder) {
  return BoundaryError::with_details(
      "maintenance",
      fmt::format("The books are closed for maintenance by {} \u2014 you can look, but changes must "
                  "wait until it reopens.",
                  holder),
      json{{"holder", holder}});
}

}  // namespace velquorn::boundary::wire
