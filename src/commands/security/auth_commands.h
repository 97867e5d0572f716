#pragma once
// The application lock's commands: the lock status, unlocking and locking, and setting, changing
// and removing the application password. Registering them also installs the dispatcher's lock
// gate, which refuses every other command while the application is locked.
#include <optional>
#include <string>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/security/auth_service.h"

namespace velquorn {

void register_auth_commands(app::CommandTable& table);

namespace auth_commands {

Result<bool> unlock_app(db::Database& db, security::AuthSession& session, std::string password);
Status lock_app(security::AuthSession& session);
Status enable_app_password(db::Database& db, security::AuthSession& session, std::string password,
                           std::optional<std::string> hint);
Status disable_app_password(db::Database& db, security::AuthSession& session, std::string password);
Status change_app_password(db::Database& db, security::AuthSession& session, std::string old_password,
                           std::string new_password, std::optional<std::string> hint);

}  // namespace auth_commands
}  // namespace velquorn
