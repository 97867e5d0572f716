#include "net/host_session.h"

#include <array>
#include <mutex>
#include <variant>

#include <fmt/format.h>

#include "boundary/access_log.h"
#include "boundary/company_host_records.h"
#include "boundary/request.h"
#include "boundary/command_binding.h"
#include "boundary/operation_table.h"
#include "boundary/runner.h"
#include "common/reply_outlet.h"
#include "common/steady_clock.h"
#include "common/text.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "net/reply_pieces.h"
#include "net/session_store.h"
#include "services/security/password_hash.h"

namespace velquorn::net {

namespace wire = boundary::wire;
using boundary::host::AccessEvent;
using boundary::host::AccessLine;

namespace {

constexpr std::string_view kUnnamedDevice = "Unnamed device";
constexpr std::string_view kDisabledDetail = "the user's sign-in was turned off";

// The first `most` characters of a text, each ill-formed byte run counting as one.
std::string_view first_characters(std::string_view text, std::size_t most) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < most && at < text.size(); ++n) at += unicode::decode_utf8_at(text, at).size;
  return text.substr(0, at);
}

std::optional<std::string> cut(std::optional<std::string> text) {
  if (text) *text = std::string(first_characters(*text, kLongestLogText));
  return text;
}

void write_log(db::Database& db, AccessEvent event, AccessLine line) {
  line.login = cut(std::move(line.login));
  line.display_name = cut(std::move(line.display_name));
  line.device_name = cut(std::move(line.device_name));
  line.address = cut(std::move(line.address));
  line.detail = cut(std::move(line.detail));
  boundary::host::log_access(db, event, line);
}

void send_greeting(SessionStream& stream, const wire::HostGreeting& greeting) {
  (void)wire::write_frame(stream, wire::write_host_greeting(greeting));
}

// --- pairing ------------------------------------------------------------------------------------

void pair(const HostShared& host, SessionStream& stream, const std::string& address,
          const wire::PairHello& hello) {
  std::string refusal;
  std::optional<std::string> token;
  host.pairing->with([&](std::optional<PendingPairing>& offer) {
    if (!offer) {
      refusal = wire::refusal::kNotPairing;
      return;
    }
    if (clock::steady_now() > offer->expires_at) {
      offer.reset();
      refusal = wire::refusal::kCodeExpired;
      return;
    }
    --offer->tries_left;
    if (!wire::proof_matches(offer->expected_proof, hello.proof)) {
      if (offer->tries_left == 0) offer.reset();
      refusal = wire::refusal::kPairingRefused;
      return;
    }
    offer.reset();  // a code pairs one machine
    auto new_token = wire::new_device_token();
    if (!new_token) {
      refusal = wire::refusal::could_not_record_device("the secure random source failed");
      return;
    }
    const auto trimmed = unicode::trim_white_space(hello.device_name);
    const std::string name =
        trimmed.empty() ? std::string(kUnnamedDevice) : std::string(first_characters(trimmed, kLongestDeviceName));
    if (auto recorded = session_store::record_machine(*host.db, name, wire::token_hash(*new_token)); !recorded)
      refusal = wire::refusal::could_not_record_device(recorded.error());
    else
      token = std::move(*new_token);
  });
  if (token) {
    write_log(*host.db, AccessEvent::paired, {std::nullopt, std::nullopt, hello.device_name, address, std::nullopt});
    send_greeting(stream, wire::PairedGreeting{*token});
  } else {
    write_log(*host.db, AccessEvent::pairing_refused, {std::nullopt, std::nullopt, hello.device_name, address, refusal});
    send_greeting(stream, wire::RefusedGreeting{refusal});
  }
}

// --- sign-in ------------------------------------------------------------------------------------

bool verify_password(std::string_view password, std::string_view stored) {
  auto parsed = password_hash::parse(stored);
  if (!parsed || parsed->variant != password_hash::Variant::Argon2id) return false;
  auto matched = password_hash::verify(*parsed, password);
  return matched && *matched;
}

struct SignedIn {
  std::int64_t user_id = 0;
  std::string display_name;
  boundary::AreaGrants grants;
  std::int64_t machine_id = 0;
};

std::optional<SignedIn> sign_in(const HostShared& host, SessionStream& stream, const std::string& address,
                                ConnectionSlot* slot, const wire::SignInHello& hello) {
  db::Database& db = *host.db;
  const auto refuse = [&](std::string refusal) -> std::optional<SignedIn> {
    write_log(db, AccessEvent::sign_in_refused, {hello.login, std::nullopt, std::nullopt, address, refusal});
    send_greeting(stream, wire::RefusedGreeting{std::move(refusal)});
    return std::nullopt;
  };
  const auto machine = session_store::find_paired_machine(db, wire::token_hash(hello.device_token));
  if (!machine) return refuse(std::string(wire::refusal::kNotPaired));
  if (auto wait = host.throttle->held_back(hello.login, address, clock::steady_now()))
    return refuse(wire::refusal::too_many_attempts(*wait));

  const auto failed = [&](std::string refusal) {
    host.throttle->note_failure(hello.login, address, clock::steady_now());
    return refuse(std::move(refusal));
  };
  const auto login = unicode::trim_white_space(hello.login);
  // No stored login is that long, so no hash is worth checking.
  if (unicode::code_point_count(login) > kLongestLogin) return failed(std::string(wire::refusal::kBadSignIn));
  const auto user = session_store::find_user(db, login);
  if (!user) {
    (void)verify_password(hello.password, dummy_password_hash());
    return failed(std::string(wire::refusal::kBadSignIn));
  }
  const bool matches = verify_password(hello.password, user->password_hash);
  if (!matches || !user->is_active) return failed(std::string(wire::refusal::kBadSignIn));
  auto grants = session_store::read_grants(db, user->id, user->is_admin);
  if (!grants) return failed(grants.error().to_string());
  // The right password is no failure even when no place is free; the machine is told why.
  if (slot) {
    switch (slot->seat(machine->id)) {
      case ConnectionLimits::Seat::seated: break;
      case ConnectionLimits::Seat::host_full: return refuse(host_full_refusal());
      case ConnectionLimits::Seat::machine_full: return refuse(machine_full_refusal());
      case ConnectionLimits::Seat::address_full: return refuse(network_full_refusal());
    }
  }

  host.throttle->note_success(hello.login, address);
  session_store::touch_machine(db, machine->id);
  write_log(db, AccessEvent::signed_in,
            {hello.login, user->display_name, machine->name, address, std::nullopt});
  if (!wire::write_frame(stream, wire::write_host_greeting(wire::WelcomeGreeting{user->display_name})))
    return std::nullopt;
  return SignedIn{user->id, user->display_name, *grants, machine->id};
}

// --- the request loop ---------------------------------------------------------------------------

// A read the binder runs whose value the command answers as written text: the only replies whose
// text is made in pieces as it goes (a write, a document or a host's own handler takes its value
// whole).
bool writes_value_as_text(std::string_view command) {
  const auto* operation = boundary::find_operation(command);
  if (!operation || operation->handler || !operation->command) return false;
  const auto& contract = operation->command->row.contract;
  return !contract.write && contract.reply == ReplyKind::value;
}

void request_loop(const HostShared& host, SessionStream& stream, const std::string& address,
                  const SignedIn& who) {
  db::Database& db = *host.db;
  boundary::RemoteSession session{.user_id = who.user_id,
                                  .display_name = who.display_name,
                                  .grants = who.grants,
                                  .database = host.db.get(),
                                  .host = host.records.get(),
                                  .host_key = host.host_key.get()};
  const auto signed_out = [&](std::optional<std::string> detail) {
    write_log(db, AccessEvent::signed_out, {std::nullopt, who.display_name, std::nullopt, address, std::move(detail)});
  };
  const Duration request_frame = session_limits().request_frame;
  while (true) {
    stream.expect_frame(std::nullopt, request_frame);
    auto frame = wire::read_frame(stream);
    if (!frame || !*frame) return signed_out(std::nullopt);
    // The session's own work on it decides whether the call was large, as for the page's
    // commands: under many sessions a request spends most of its wall time waiting its turn
    // for the connection, which leaves nothing to give back.
    const auto started = clock::thread_work_time();
    auto request = wire::read_boundary_request(**frame);
    // Read, the frame is let go: a file sent in it would otherwise be held once more beside the
    // command's argument for as long as the command runs.
    frame->reset();
    const std::uint64_t id = request ? request->id : 0;

    // Rights are read afresh for every request: a revoked machine, a turned-off user or a changed
    // grant takes effect at the next request, not the next sign-in.
    const auto standing = session_store::standing(db, who.machine_id, who.user_id);
    if (standing.kind != session_store::Standing::Kind::signed_in) {
      const bool revoked = standing.kind == session_store::Standing::Kind::machine_revoked;
      (void)wire::write_frame(stream, wire::write_boundary_reply(
                                          id, std::unexpected(revoked ? wire::device_revoked() : account_disabled())));
      return signed_out(std::string(revoked ? boundary::host::kRevokedDetail : kDisabledDetail));
    }
    session.grants = standing.grants;
    session.now = clock::steady_now();
    // Lines another program wrote to the file since the last request are counted in the kept
    // totals before this one reads a figure.
    db::notice_outside_writes(db);

    pieces::ReplySender sender(stream, id, request && request->joins_pieces);
    const boundary::BoundaryResult outcome = [&]() -> boundary::BoundaryResult {
      if (!request) return std::unexpected(wire::invalid_request(request.error()));
      // A read whose value the command writes as text hands it on as it is written: to a client
      // that joins a run, each piece leaves at once; for one that does not, the reply stops as
      // soon as it could no longer go in one frame. Either way the host never holds it whole.
      ReplyOutlet outlet(writes_value_as_text(request->command)
                             ? ReplyOutlet::Take([&sender](std::string_view piece) { return sender.take(piece); })
                             : ReplyOutlet::Take());
      return boundary::answer(session, std::move(*request));
    }();
    // The call's own work, before the last of its reply is sent: a slow network sending the
    // reply makes no call large. A run's earlier frames left while the call made them.
    const auto worked = clock::thread_work_time() - started;
    const auto answered = sender.finish(outcome);
    if (!answered) return signed_out(std::nullopt);
    // The size of the answer it made, even one too large to send.
    if (host.after_request) host.after_request(worked, *answered);
  }
}

}  // namespace

boundary::BoundaryError account_disabled() {
  return boundary::BoundaryError::make("account_disabled",
                                       "Your sign-in to this host was turned off. Ask an administrator.");
}

std::string host_full_refusal() {
  return "The host is serving as many connections as it can. Try again when someone signs out.";
}

std::string network_full_refusal() {
  return fmt::format("This host already serves {} machines from your network. Try again when one of them signs out.",
                     kMachinesPerAddress);
}

std::string machine_full_refusal() {
  return fmt::format("This machine already has {} connections to the host. Sign out on one of them and try again.",
                     kConnectionsPerMachine);
}

const std::string& dummy_password_hash() {
  static const std::string hash = [] {
    constexpr std::array<unsigned char, password_hash::kSaltBytes> salt{'v', 'e', 'l', 'q', 'u', 'o', 'r', 'n',
                                                                        '-', 'n', 'o', '-', 'u', 's', 'e', 'r'};
    auto made = password_hash::hash("no user has this login", salt);
    return made ? *made : std::string(password_hash::kPrefix);
  }();
  return hash;
}

namespace {

// Set by tests of the limits alone.
std::mutex limits_mutex;
std::optional<SessionLimits> limits_for_tests;

}  // namespace

SessionLimits session_limits() {
  std::lock_guard lock(limits_mutex);
  return limits_for_tests.value_or(SessionLimits{});
}

void set_session_limits_for_tests(std::optional<SessionLimits> limits) {
  std::lock_guard lock(limits_mutex);
  limits_for_tests = limits;
}

void serve_session(const HostShared& host, SessionStream& stream, const std::string& address,
                   ConnectionSlot* slot) {
  const Duration greeting = session_limits().greeting;
  stream.expect_frame(greeting, greeting);
  auto frame = wire::read_frame(stream, kLongestGreeting);
  if (!frame || !*frame) return;
  auto hello = wire::read_client_hello(**frame);
  if (!hello) {
    (void)wire::send_refusal(stream, wire::refusal::kUnreadableGreeting);
    return;
  }
  if (const auto* pairing = std::get_if<wire::PairHello>(&*hello)) return pair(host, stream, address, *pairing);
  const auto signed_in = sign_in(host, stream, address, slot, std::get<wire::SignInHello>(*hello));
  if (signed_in) request_loop(host, stream, address, *signed_in);
}

}  // namespace velquorn::net
