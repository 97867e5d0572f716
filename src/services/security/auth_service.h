#pragma once
// The application password: an Argon2id hash in the single row of `auth_settings`, and the flag
// of this run (`AuthSession`) that says whether it has been entered since start or the last lock.
// While a password is set and the flag is false the application is locked: the page shows only
// its lock screen, and the dispatcher refuses every command but the lock screen's own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "models/security/security_status.h"

namespace velquorn::security {
struct AuthSession;
}
namespace velquorn::db {
class Database;
}

namespace velquorn::auth_service {

using models::AuthStatus;

inline constexpr std::size_t kMinPasswordChars = 4;

// Checks a password against the stored hash under the company lock: NotFound "Auth settings not
// found" (row unreadable) or "No password set", "Hash parse error: ..." (text alone) for a stored
// value that is not a PHC string, Validation "Incorrect password" for a mismatch.
Status verify_password(db::Database& db, std::string_view password);

// verify_password under the session's back-off: while a wait runs the try is refused at once
// with the back-off's sentence (the Other kind) and the password is not looked at; a right
// password ends the back-off, a wrong one counts.
Status check_password(db::Database& db, security::AuthSession& session, std::string_view password);

// The PHC string of a password with a fresh salt; "Hash error: ..." (text alone) on failure.
Result<std::string> hash_password(std::string_view password);

void set_authenticated(security::AuthSession& session, bool value);
bool is_authenticated(const security::AuthSession& session);

// The lock status; never fails (an unreadable row reads as not enabled, authenticated, no hint).
AuthStatus read_status(db::Database& db, const security::AuthSession& session);

// True while a password is set and has not been entered in this run. The flag is looked at first,
// so an unlocked session costs no database access.
bool app_locked(db::Database& db, const security::AuthSession& session);

// --- the commands' work -------------------------------------------------------------------------

// True and unlocked for the right password, false for a wrong one; BusinessRule "Password
// protection is not enabled" while no password is set.
Result<bool> unlock(db::Database& db, security::AuthSession& session, std::string_view password);
void lock(security::AuthSession& session);
Status enable_password(db::Database& db, security::AuthSession& session, std::string_view password,
                       const std::optional<std::string>& hint);
Status change_password(db::Database& db, security::AuthSession& session,
                       std::string_view old_password, std::string_view new_password,
                       const std::optional<std::string>& hint);
Status disable_password(db::Database& db, security::AuthSession& session, std::string_view password);

}  // namespace velquorn::auth_service
