/*
 * Runs the client's side of talking to a host: pairing, signing in, and sending one request and
 * reading its answer. A new connection is opened, sent a hello and read for a greeting, and pair
 * and sign_in decide from the greeting's kind what happens next. Pairing leaves only a stored
 * profile behind, and sign_in starts from that profile and fills the two channels that later
 * requests use. exchange_text does the wire work of a request, and exchange parses its text into a
 * value. An Outcome's transport flag separates a broken connection from an error the host itself
 * reported.
 */
#include "net/client_session.h"

#include <array>

#include <fmt/format.h>

#include "boundary/operation_table.h"
#include "common/reply_outlet.h"
#include "net/client_profile.h"

namespace velquorn::net {

namespace wire = boundary::wire;

// Takes neither channel lock, since a request waiting for its reply holds one. The streams are
// ended but not reset, so a thread still reading keeps a valid object. Either stream may be null:
// sign_in calls this before both are filled.
void HostConnection::end() noexcept {
  ended = true;
  if (main.stream) main.stream->end();
  if (light.stream) light.stream->end();
}

namespace client {

namespace {

// Strips white space at both ends only. Text of nothing but white space gives an empty string.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  // For " ab " first is 1 and last is 2, so two characters are kept.
  return std::string(text.substr(first, last - first + 1));
}

json error_result(std::string code, std::string message) {
  return json{{"err", json{{"code", std::move(code)}, {"message", std::move(message)}}}};
}

// The true flag tells the caller that this connection can no longer be used.
Outcome transport(std::string message) { return Outcome{error_result("transport", std::move(message)), true}; }

// Sends the hello on a fresh connection and reads the greeting; the connection is kept only when
// the host welcomes the user.
std::expected<std::pair<Connection, wire::HostGreeting>, std::string> greet(std::string_view address,
                                                                             std::optional<std::string_view> pinned,
                                                                             const wire::ClientHello& hello) {
  // Whatever greeting arrives is returned with its connection, a refusal too; sign_in tells them
  // apart. On an early return the local connection is destroyed.
  auto connection = connect(address, pinned);
  if (!connection) return std::unexpected(std::move(connection.error()));
  if (auto w = client::write_frame(*connection->stream, wire::write_client_hello(hello)); !w)
    return std::unexpected(w.error().text());
  auto greeting = client::read_greeting(*connection->stream);
  if (!greeting) return std::unexpected(std::move(greeting.error()));
  return std::pair{std::move(*connection), std::move(*greeting)};
}

// A pairing connection's hello: the proof is made over the certificate this very connection shows.
std::expected<wire::HostGreeting, std::string> pair_on(Connection& connection, std::string_view code,
                                                      std::string_view device_name) {
  // Needs at least one certificate in the list. The proof is made before anything is written, so a
  // failure here sends nothing.
  auto proof = wire::pairing_proof(code, connection.certificates.front());
  if (!proof) return std::unexpected(std::move(proof.error()));
  const wire::ClientHello hello = wire::PairHello{std::string(device_name), std::move(*proof)};
  if (auto w = client::write_frame(*connection.stream, wire::write_client_hello(hello)); !w)
    return std::unexpected(w.error().text());
  return client::read_greeting(*connection.stream);
}

}  // namespace

// The host's table says how each operation travels: the page's lease keeping and polling are
// light, and work that grows with the books or waits on another server is long.
bool travels_light(std::string_view command) { return boundary::travel_of(command) == Travel::light; }

std::chrono::seconds reply_timeout(std::string_view command) {
  // Light operations get the same timeout as ordinary ones; only long-running ones wait longer.
  return boundary::travel_of(command) == Travel::long_running ? kLongOperationTimeout : kSignedInTimeout;
}

std::expected<json, std::string> pair(const std::filesystem::path& root, std::string_view address,
                                      std::string_view code, std::string_view device_name,
                                      const TokenGuard& guard) {
  std::string full = trimmed(address);
  // Only an address without a colon gets the default port, after trimming, so stray blanks never
  // end up between host and port.
  if (full.find(':') == std::string::npos) full += fmt::format(":{}", DEFAULT_PORT);
  // Nothing is pinned yet: the fingerprint seen on this connection is the one stored below, and
  // sign_in pins to it.
  auto connection = connect(full, std::nullopt);
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto greeting = pair_on(*connection, code, device_name);
  // A pairing connection is never kept, whatever the host answered.
  connection->stream.reset();
  if (!greeting) return std::unexpected(std::move(greeting.error()));
  // A refusal passes on the host's own sentence; a greeting that is neither refusal nor pairing
  // counts as out of order.
  if (const auto* refused = std::get_if<wire::RefusedGreeting>(&*greeting))
    return std::unexpected(refused->message);
  const auto* paired = std::get_if<wire::PairedGreeting>(&*greeting);
  if (!paired) return std::unexpected(std::string(kOutOfOrder));
  auto kept = guard.seal ? guard.seal(paired->device_token)
                        : std::expected<std::string, std::string>(paired->device_token);
  // Returns before the file is touched, so an earlier pairing stays as it was.
  if (!kept) return std::unexpected("could not save the connection: " + kept.error());
  // Resetting the stream left the connection's fingerprint readable. The last login starts empty
  // until sign_in fills it.
  const HostProfile profile{full, connection->fingerprint, std::move(*kept), {}};
  if (auto failed = save_host_profile(root, profile)) return std::unexpected(std::move(*failed));
  return host_profile_view(profile);
}

std::expected<SignedIn, std::string> sign_in(const std::filesystem::path& root, std::string_view login,
                                             std::string_view password, const TokenGuard& guard) {
  auto profile = load_host_profile(root);
  if (!profile) return std::unexpected(std::string(kNotPaired));
  // The token is opened before any connection is made, so a locked pairing never reaches the host.
  const auto token = guard.open ? guard.open(profile->device_token) : std::optional(profile->device_token);
  if (!token) return std::unexpected(std::string(kPairingLocked));
  const wire::ClientHello hello = wire::SignInHello{*token, std::string(login), std::string(password)};
  auto out = std::make_shared<HostConnection>();
  // The light connection signs in only after the main one is welcomed, so a wrong password is
  // refused once and counts once against the host's hold-back.
  for (Channel* channel : {&out->main, &out->light}) {
    // Both passes pin the certificate fingerprint stored at pairing.
    auto greeted = greet(profile->address, profile->fingerprint, hello);
    if (!greeted) {
      // On the second pass this also ends the main connection, which is already signed in; a
      // session is handed out with both channels or not at all.
      out->end();
      return std::unexpected(std::move(greeted.error()));
    }
    // These names refer into greeted, so the stream must be moved out before the pass ends.
    auto& [connection, greeting] = *greeted;
    if (const auto* refused = std::get_if<wire::RefusedGreeting>(&greeting)) {
      out->end();
      return std::unexpected(refused->message);
    }
    const auto* welcome = std::get_if<wire::WelcomeGreeting>(&greeting);
    if (!welcome) {
      out->end();
      return std::unexpected(std::string(kOutOfOrder));
    }
    // The name comes from the main connection's welcome alone.
    if (channel == &out->main) out->display_name = welcome->display_name;
    connection.stream->set_timeout(kSignedInTimeout);
    channel->stream = std::move(connection.stream);
  }
  // A pairing that cannot be rewritten still signs in; a token kept in the clear before is kept
  // sealed from now on when the guard can seal it.
  if (auto kept = guard.seal ? guard.seal(*token) : std::expected<std::string, std::string>(*token)) {
    // The opened token is sealed afresh. If sealing fails the whole block is skipped, and the last
    // login is not recorded either.
    profile->device_token = std::move(*kept);
    profile->last_login = std::string(login);
    (void)save_host_profile(root, *profile);
  }
  return SignedIn{std::move(out), profile->address};
}

Outcome read_reply(std::string_view body, std::uint64_t id) {
  // A body with a repeated key is refused, so there is never a question of which "id" or "err"
  // counts.
  auto read = parse_json_without_repeated_keys(body);
  if (!read.value) return transport(std::move(read.problem));
  const json& reply = *read.value;
  const auto id_it = reply.is_object() ? reply.find("id") : reply.end();
  // The id may be held as a signed or an unsigned number. A negative one is ruled out before the
  // cast, since -1 would turn into the largest unsigned value. A string such as "7" does not match
  // 7.
  const bool same = reply.is_object() && id_it != reply.end() &&
                    ((id_it->is_number_unsigned() && id_it->get<std::uint64_t>() == id) ||
                     (id_it->is_number_integer() && !id_it->is_number_unsigned() && id_it->get<std::int64_t>() >= 0 &&
                      static_cast<std::uint64_t>(id_it->get<std::int64_t>()) == id));
  // A wrong id means requests and replies are out of step on this connection, so it counts as a
  // transport failure.
  if (!same) return transport("the host answered a different request");
  // "err" is looked at first and wins when "ok" is present as well.
  if (const auto err = reply.find("err"); err != reply.end()) {
    // These stand when the error is not an object or lacks a text member: {"err": "no"} gives the
    // code "unknown" and an empty message.
    std::string code = "unknown", message;
    if (err->is_object()) {
      if (const auto c = err->find("code"); c != err->end() && c->is_string()) code = c->get<std::string>();
      if (const auto m = err->find("message"); m != err->end() && m->is_string()) message = m->get<std::string>();
    }
    // The host answered properly, if with an error, so the connection stays usable.
    return Outcome{error_result(std::move(code), std::move(message)), false};
  }
  const auto ok = reply.find("ok");
  // A reply with neither member becomes {"ok": null}.
  return Outcome{json{{"ok", ok == reply.end() ? json(nullptr) : *ok}}, false};
}

Outcome exchange(Channel& channel, std::uint64_t id, std::string_view command, const json& args,
                 std::chrono::seconds timeout) {
  // Joined whole here, whatever outlet the caller's thread has open: the caller takes a value.
  const ReplyOutlet none{ReplyOutlet::Take()};
  auto answer = exchange_text(channel, id, command, args, timeout);
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  auto value = json::parse(answer.text, nullptr, false);
  if (value.is_discarded()) return transport("the host's answer could not be read");
  return Outcome{std::move(value), answer.transport};
}

// Neither locks nor numbers anything: the caller holds the channel's lock and passes the id.
pieces::Answer exchange_text(Channel& channel, std::uint64_t id, std::string_view command, const json& args,
                             std::chrono::seconds timeout) {
  const auto failed = [](std::string message) {
    // A local failure is written as the same {"err": …} text a reply would have, so callers parse
    // both alike.
    return pieces::Answer{transport(std::move(message)).result.dump(), true, {}};
  };
  if (!channel.stream) return failed("the connection closed");
  // Set anew for each request, since the one before may have left a longer or shorter limit on the
  // stream.
  channel.stream->set_timeout(timeout);
  wire::BoundaryRequest request{id, std::string(command), args, {}};
  request.joins_pieces = true;
  if (auto w = client::write_frame(*channel.stream, wire::write_boundary_request(request)); !w)
    return failed(w.error().text());
  return pieces::read_answer(*channel.stream, id);
}

std::optional<json> refuse_large_upload(const json& args) {
  if (!args.is_object()) return std::nullopt;
  // Looks at top-level members only, and any key with this ending counts. A text of exactly
  // 7,000,000 characters still passes; at four characters for three bytes that is about 5,250,000
  // bytes of file. The size is read through a reference, so a large text is not copied.
  for (const auto& [key, value] : args.items())
    if (key.ends_with("base64") && value.is_string() && value.get_ref<const std::string&>().size() > kUploadLimit)
      return error_result("too_large", std::string(kUploadTooLarge));
  return std::nullopt;
}

}  // namespace client
}  // namespace velquorn::net
