/*
 * Passes the encryption password's commands to the credential service, which does the
 * cryptographic work and keeps the settings. The functions here exist mainly to own the secret
 * arguments: each takes them by value and wipes them on the way out. Most commands also share the
 * session key, which the service receives by reference; reading the status needs no secret and is
 * bound to the service directly.
 */
#include "commands/security/encryption_commands.h"

#include <openssl/crypto.h>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace encryption_commands {

namespace {

// The passwords arrive as decoded arguments; wipe this copy once the command is done with it.
struct Wipe {
  // Held by reference, so the string must outlive the guard. Function parameters do, because the
  // guards are locals and are destroyed first.
  std::string& s;
  ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
};

}  // namespace

Status enable_encryption(db::Database& db, security::SessionKey& session_key, std::string password) {
  Wipe w{password};
  return credential_service::enable_encryption(db, session_key, password);
}

// Both passwords get a guard of their own, so the old and the new one are wiped whether the change
// succeeds or fails.
Status change_encryption_password(db::Database& db, security::SessionKey& session_key,
                                  std::string current_password, std::string new_password) {
  Wipe w1{current_password}, w2{new_password};
  return credential_service::change_encryption_password(db, session_key, current_password,
                                                        new_password);
}

Status disable_encryption(db::Database& db, security::SessionKey& session_key, std::string password) {
  Wipe w{password};
  return credential_service::disable_encryption(db, session_key, password);
}

// A check is not purely a question: the session key is passed as a mutable reference, so the
// service can change it here.
Result<bool> verify_encryption_password(db::Database& db, security::SessionKey& session_key,
                                        std::string password) {
  Wipe w{password};
  return credential_service::verify_encryption_password(db, session_key, password);
}

// Works from the given password alone and takes no session key, unlike decryption below. The
// plaintext is as secret as the password, so both are wiped.
Result<std::string> encrypt_value(db::Database& db, std::string password, std::string plaintext) {
  Wipe w1{password}, w2{plaintext};
  return credential_service::encrypt_with_password(db, password, plaintext);
}

Result<std::string> decrypt_value(db::Database& db, security::SessionKey& session_key,
                                  std::string password, std::string ciphertext) {
  // Only the password is wiped here, since the other argument is already encrypted text.
  Wipe w{password};
  return credential_service::decrypt_with_given_password(db, session_key, password, ciphertext);
}

}  // namespace encryption_commands

void register_encryption_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ec = encryption_commands;
  table.add("get_encryption_status", app::Contract{Area::none, Effect::read}.unrouted(), CommandKind::Async,
            &credential_service::read_encryption_settings, state<db::Database>("db"));
  table.add("enable_encryption", app::Contract{Area::none, Effect::write}.unrouted(), CommandKind::Async,
            &ec::enable_encryption, state<db::Database>("db"),
            state<security::SessionKey>("sessionKey"), arg<std::string>("password"));
  table.add("disable_encryption", app::Contract{Area::none, Effect::write}.unrouted(), CommandKind::Async,
            &ec::disable_encryption, state<db::Database>("db"),
            state<security::SessionKey>("sessionKey"), arg<std::string>("password"));
  table.add("verify_encryption_password",
            app::Contract{Area::none, Effect::read}.unrouted(),
            CommandKind::Async,
            &ec::verify_encryption_password, state<db::Database>("db"),
            state<security::SessionKey>("sessionKey"), arg<std::string>("password"));
  // The two passwords have the same type, so their order here must match the function's, current
  // before new. Swapped, they would still compile, and the new password would be checked as the
  // current one.
  table.add("change_encryption_password",
            app::Contract{Area::none, Effect::write}.unrouted(),
            CommandKind::Async,
            &ec::change_encryption_password, state<db::Database>("db"),
            state<security::SessionKey>("sessionKey"), arg<std::string>("currentPassword"),
            arg<std::string>("newPassword"));
  // `LongText` governs how the argument is declared to the table; the function itself still takes
  // a std::string. The decrypting command declares its ciphertext the same way.
  table.add("encrypt_value",
            app::Contract{Area::none, Effect::read}.unrouted(),
            CommandKind::Async, &ec::encrypt_value,
            state<db::Database>("db"), arg<std::string>("password"), arg<LongText>("plaintext"));
  table.add("decrypt_value",
            app::Contract{Area::none, Effect::read}.unrouted(),
            CommandKind::Async, &ec::decrypt_value,
            state<db::Database>("db"), state<security::SessionKey>("sessionKey"),
            arg<std::string>("password"), arg<LongText>("ciphertext"));
}

}  // namespace velquorn
