/*
 * Runs the application password's commands through the authentication service and installs the
 * gate that holds back other commands while the application is locked. The database and the
 * session are shared by these commands and by the gate, so an unlock or a lock changes what the
 * gate answers for the commands after it. Password arguments arrive by value and are overwritten
 * when the command returns.
 */
#include "commands/security/auth_commands.h"

#include <openssl/crypto.h>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace auth_commands {

namespace {

// Overwrites a string's bytes when the scope ends, on an early return or an exception as well.
// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
// again.
struct Wipe {
  std::string& s;
  ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
};

}  // namespace

Result<bool> unlock_app(db::Database& db, security::AuthSession& session, std::string password) {
  // The return expression is evaluated before locals are destroyed, so the service has finished
  // with the password by the time it is wiped.
  Wipe w{password};
  return auth_service::unlock(db, session, password);
}

// Locking needs no password and answers success every time.
Status lock_app(security::AuthSession& session) {
  auth_service::lock(session);
  return {};
}

Status enable_app_password(db::Database& db, security::AuthSession& session, std::string password,
                           std::optional<std::string> hint) {
  Wipe w{password};
  return auth_service::enable_password(db, session, password, hint);
}

Status disable_app_password(db::Database& db, security::AuthSession& session, std::string password) {
  Wipe w{password};
  return auth_service::disable_password(db, session, password);
}

Status change_app_password(db::Database& db, security::AuthSession& session, std::string old_password,
                           std::string new_password, std::optional<std::string> hint) {
  Wipe w1{old_password}, w2{new_password};
  return auth_service::change_password(db, session, old_password, new_password, hint);
}

}  // namespace auth_commands

void register_auth_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ac = auth_commands;
  table.add("get_auth_status", {Area::none, Effect::local, WhileLocked::open}, CommandKind::Async,
            &auth_service::read_status, state<db::Database>("db"),
            state<security::AuthSession>("session"));
  // This command and the next two lack `WhileLocked::open`, so the password can be set, removed or
  // changed only while the application is not locked.
  table.add("enable_app_password", {Area::none, Effect::local}, CommandKind::Async,
            &ac::enable_app_password, state<db::Database>("db"),
            state<security::AuthSession>("session"), arg<std::string>("password"),
            opt<std::string>("hint"));
  table.add("disable_app_password", {Area::none, Effect::local}, CommandKind::Async,
            &ac::disable_app_password, state<db::Database>("db"),
            state<security::AuthSession>("session"), arg<std::string>("password"));
  table.add("change_app_password", {Area::none, Effect::local}, CommandKind::Async,
            &ac::change_app_password, state<db::Database>("db"),
            state<security::AuthSession>("session"), arg<std::string>("oldPassword"),
            arg<std::string>("newPassword"), opt<std::string>("hint"));
  table.add("unlock_app", {Area::none, Effect::local, WhileLocked::open}, CommandKind::Async,
            &ac::unlock_app, state<db::Database>("db"), state<security::AuthSession>("session"),
            arg<std::string>("password"));
  table.add("lock_app", {Area::none, Effect::local, WhileLocked::open}, CommandKind::Async,
            &ac::lock_app, state<security::AuthSession>("session"));

  // While a password is set and has not been entered in this run, the dispatcher refuses every
  // command but the lock screen's own, whose contracts above say they stay open. Without a
  // company or a session nothing is locked.
  table.set_lock_gate([](const app::StateRegistry& states) {
    // Both states are looked up at each call instead of being captured, so the gate follows
    // whatever is registered at that moment.
    auto db = states.find<db::Database>();
    auto session = states.find<security::AuthSession>();
    if (!db || !session) return false;
    return auth_service::app_locked(*db, *session);
  });
}

}  // namespace velquorn
