#include "commands/hosting/client_commands.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "net/client_profile.h"
#include "net/client_session.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace client_commands {

namespace {

namespace client = net::client;
using Connection = std::shared_ptr<net::HostConnection>;

AppError sentence(std::string text) { return AppError::other(std::move(text)); }

// The device token is a secret of this machine like the company's own: while the open company
// keeps its secrets encrypted the token is kept encrypted under the same password, and opened
// again with it (a token kept in the clear before still opens, and is sealed when next written).
net::TokenGuard company_guard(db::Database& db, security::SessionKey& key) {
  net::TokenGuard guard;
  guard.seal = [&db, &key](std::string_view token) -> std::expected<std::string, std::string> {
    auto kept = credential_service::encrypt_if_enabled(db, key, token);
    if (!kept) return std::unexpected(kept.error().message);
    return std::move(*kept);
  };
  guard.open = [&db, &key](std::string_view kept) -> std::optional<std::string> {
    if (!credential_service::is_encrypted_form(kept)) return std::string(kept);
    auto token = credential_service::decrypt_if_encrypted(db, key, kept);
    if (credential_service::is_encrypted_form(token)) return std::nullopt;
    return token;
  };
  return guard;
}

// Takes the connection out of the client state; the sockets close once no request holds it.
Connection take_connection(app::ClientState& state) {
  return state.with([](app::ClientSlot& slot) { return std::exchange(slot.connection, nullptr); });
}

models::HostProfileView view_of(const net::HostProfile& profile) {
  return {profile.address, profile.fingerprint, profile.last_login};
}

// The pairing's own view of the profile it stored (net::host_profile_view).
models::HostProfileView view_of(const json& view) {
  return {view.value("address", std::string()), view.value("fingerprint", std::string()),
          view.value("last_login", std::string())};
}

template <class T>
Result<json> as_json(Result<T> reply) {
  if (!reply) return fail(std::move(reply.error()));
  return json(*reply);
}

}  // namespace

Result<models::HostProfileView> pair_with_host(app::DataRoot& root, db::Database& db, security::SessionKey& key,
                                               std::string address, std::string code, std::string device_name) {
  // Asked before the host is: a token it issues must not be lost for want of the password.
  if (credential_service::read_encryption_settings(db).enabled && !credential_service::session_password(key))
    return fail(sentence(std::string(kPairNeedsPassword)));
  auto paired = client::pair(root.path, address, code, device_name, company_guard(db, key));
  if (!paired) return fail(sentence(std::move(paired.error())));
  return view_of(*paired);
}

Result<models::ClientSignedIn> sign_in_at_host(app::DataRoot& root, app::ClientState& state, db::Database& db,
                                               security::SessionKey& key, std::string login, std::string password) {
  auto signed_in = client::sign_in(root.path, login, password, company_guard(db, key));
  if (!signed_in) return fail(sentence(std::move(signed_in.error())));
  models::ClientSignedIn reply{signed_in->connection->display_name, signed_in->address};
  // Replacing the connection ends the earlier one once its request in flight, if any, is answered.
  state.with([&](app::ClientSlot& slot) {
    slot.connection = std::move(signed_in->connection);
    slot.next_request_id = 1;
  });
  return reply;
}

Result<std::optional<models::HostProfileView>> paired_host(app::DataRoot& root) {
  const auto profile = net::load_host_profile(root.path);
  if (!profile) return std::optional<models::HostProfileView>();
  return view_of(*profile);
}

Result<json> client_pair(app::DataRoot& root, db::Database& db, security::SessionKey& key,
                         std::string address, std::string code, std::string device_name) {
  return as_json(pair_with_host(root, db, key, std::move(address), std::move(code), std::move(device_name)));
}

Result<json> client_sign_in(app::DataRoot& root, app::ClientState& state, db::Database& db,
                            security::SessionKey& key, std::string login, std::string password) {
  return as_json(sign_in_at_host(root, state, db, key, std::move(login), std::move(password)));
}

Result<json> client_profile(app::DataRoot& root) {
  auto profile = paired_host(root);
  return *profile ? json(**profile) : json(nullptr);
}

Result<JsonText> remote_invoke(app::ClientState& state, std::string command, std::optional<json> args) {
  const Connection connection = state.with([](app::ClientSlot& slot) { return slot.connection; });
  if (!connection) return fail(sentence(std::string(client::kNotConnected)));
  const json sent = args ? std::move(*args) : json(nullptr);
  if (auto refused = client::refuse_large_upload(sent)) return JsonText{refused->dump()};

  const bool light = client::travels_light(command);
  net::Channel& channel = light ? connection->light : connection->main;
  std::lock_guard guard(channel.lock);
  // The number is taken once the connection is free, and only while it is still the installed
  // one: a request that waited behind a failure or a new sign-in does not go out on the old one.
  const auto id = state.with([&](app::ClientSlot& slot) -> std::optional<std::uint64_t> {
    if (slot.connection != connection || connection->ended) return std::nullopt;
    return light ? connection->light.next_id++ : slot.next_request_id++;
  });
  if (!id) return fail(sentence(std::string(client::kNotConnected)));

  auto outcome = client::exchange_text(channel, *id, command, sent, client::reply_timeout(command));
  if (outcome.transport) {
    connection->end();
    state.with([&](app::ClientSlot& slot) {
      if (slot.connection == connection) slot.connection.reset();
    });
  }
  // Part of the answer already went to the page: the call fails, so the page is not left with a
  // part it could take for the whole.
  if (outcome.failed_part_way) return fail(sentence(std::move(*outcome.failed_part_way)));
  return JsonText{std::move(outcome.text)};
}

Status client_forget(app::DataRoot& root, app::ClientState& state) {
  take_connection(state);
  const auto file = root.path / net::kHostProfileFile;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  if (!std::filesystem::remove(file, ec) && ec)
    return fail(sentence(file_io::os_error_text(ec.value())));
  return {};
}

Status client_disconnect(app::ClientState& state) {
  take_connection(state);
  return {};
}

Result<json> client_status(app::DataRoot& root, app::ClientState& state) {
  return state.with([&](app::ClientSlot& slot) {
    if (!slot.connection) return json{{"connected", false}, {"display_name", nullptr}, {"address", nullptr}};
    const auto profile = net::load_host_profile(root.path);
    return json{{"connected", true},
                {"display_name", slot.connection->display_name},
                {"address", profile ? json(profile->address) : json(nullptr)}};
  });
}

}  // namespace client_commands

void register_client_commands(app::CommandTable& table) {
  using namespace registering;
  namespace cc = client_commands;
  table.add("client_pair", {Area::none, Effect::local}, CommandKind::Async, &cc::pair_with_host,
            state<app::DataRoot>("root"), state<db::Database>("db"),
            state<security::SessionKey>("sessionKey"), arg<std::string>("address"),
            arg<std::string>("code"), arg<std::string>("deviceName"));
  table.add("client_sign_in", {Area::none, Effect::local}, CommandKind::Async, &cc::sign_in_at_host,
            state<app::DataRoot>("root"), state<app::ClientState>("state"), state<db::Database>("db"),
            state<security::SessionKey>("sessionKey"), arg<std::string>("login"),
            arg<std::string>("password"));
  table.add("client_profile", {Area::none, Effect::local}, CommandKind::Sync, &cc::paired_host,
            state<app::DataRoot>("root"));
  table.add("remote_invoke", {Area::none, Effect::local}, CommandKind::Async, &cc::remote_invoke,
            state<app::ClientState>("state"), arg<std::string>("command"), opt<json>("args"));
  table.add("client_forget", {Area::none, Effect::local}, CommandKind::Sync, &cc::client_forget,
            state<app::DataRoot>("root"), state<app::ClientState>("state"));
  table.add("client_disconnect", {Area::none, Effect::local}, CommandKind::Sync, &cc::client_disconnect,
            state<app::ClientState>("state"));
  table.add("client_status", {Area::none, Effect::local}, CommandKind::Sync, &cc::client_status,
            state<app::DataRoot>("root"), state<app::ClientState>("state"));
}

}  // namespace velquorn
