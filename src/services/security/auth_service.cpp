/*
 * Sets, checks, changes and removes the application password, and decides whether the application
 * counts as locked. Two pieces of state work together: the settings row in the database, read and
 * written under the company lock, and the flag in the session. Unlocking, changing and disabling
 * pass through check_password, which wraps verify_password in the session's back-off. The
 * operations that store or clear a hash set the flag after the database write has succeeded, so a
 * failed write leaves the session as it was.
 */
#include "services/security/auth_service.h"

#include <fmt/format.h>

#include "db/one_row.h"
#include "services/security/session_secrets.h"
#include "common/text.h"
#include "db/database.h"
#include "db/execute.h"
#include "services/security/password_hash.h"

namespace velquorn::auth_service {

namespace {

// Counts code points, not bytes: three two-byte letters take 6 bytes but count as 3 and are
// refused.
Status check_length(std::string_view password) {
  if (unicode::code_point_count(password) < kMinPasswordChars)
    return fail(AppError::validation("Password must be at least 4 characters"));
  return {};
}

// Is protection on, per the row; nothing when there is no row (no password was ever set).
struct Row {
  bool enabled;
  std::optional<std::string> hint;
};
// Keeps three outcomes apart: an error when the read fails, an empty optional when the row is
// missing, and a Row otherwise. app_locked depends on the difference.
Result<std::optional<Row>> read_row(db::Connection& c) {
  return db::query_one(c, "SELECT is_enabled, hint FROM auth_settings WHERE id = 1",
                           [](const db::Statement& st) -> Result<Row> {
                             auto enabled = st.get_int32(0);
                             if (!enabled) return fail(enabled.error());
                             auto hint = st.get_opt_text(1);
                             if (!hint) return fail(hint.error());
                             return Row{*enabled == 1, std::move(*hint)};
                           });
}

}  // namespace

// unlock calls this with the company lock already held, so taking the lock here relies on it being
// re-entrant on one thread.
Status verify_password(db::Database& db, std::string_view password) {
  auto c = db.lock();
  auto stored = db::found_or(
      db::query_one(c, "SELECT password_hash FROM auth_settings WHERE id = 1",
                    [](const db::Statement& st) { return st.get_opt_text(0); }),
      AppError::not_found("Auth settings not found"));
  if (!stored) return fail(stored.error());
  // disable_password leaves NULL here. The NotFound kind keeps this case out of the back-off count
  // and lets unlock report that protection is off.
  if (!stored->has_value() || (*stored)->empty()) return fail(AppError::not_found("No password set"));
  auto parsed = password_hash::parse(**stored);
  if (!parsed) return fail(AppError::other("Hash parse error: " + parsed.error()));
  auto same = password_hash::verify(*parsed, password);
  // A verification that cannot be carried out is answered like a mismatch, so check_password
  // counts it as a wrong try.
  if (!same || !*same) return fail(AppError::validation("Incorrect password"));
  return {};
}

Status check_password(db::Database& db, security::AuthSession& session,
                      std::string_view password) {
  // Comes before verify_password so that a refused try costs neither a database read nor a hash
  // computation.
  auto attempt = session.backoff.begin();
  if (!attempt) return fail(attempt.error());
  auto ok = verify_password(db, password);
  // Other failures, such as a missing row or an unparsable hash, say nothing about the password,
  // so they are marked neither right nor wrong.
  if (ok) attempt->right();
  else if (ok.error().kind == ErrorKind::Validation) attempt->wrong();
  return ok;
}

// The fresh salt gives the same password a different string each time, so stored hashes are
// compared through password_hash::verify, never as text.
Result<std::string> hash_password(std::string_view password) {
  auto salt = password_hash::new_salt();
  if (!salt) return fail(AppError::other("Hash error: " + salt.error()));
  auto phc = password_hash::hash(password, *salt);
  if (!phc) return fail(AppError::other("Hash error: " + phc.error()));
  return std::move(*phc);
}

void set_authenticated(security::AuthSession& session, bool value) { session.set(value); }

bool is_authenticated(const security::AuthSession& session) { return session.get(); }

AuthStatus read_status(db::Database& db, const security::AuthSession& session) {
  auto c = db.lock();
  auto row = read_row(c);
  if (!row || !*row) return {};
  // The flag is read while the company lock is held, never the other way round.
  const bool authenticated = (*row)->enabled ? is_authenticated(session) : true;
  return {(*row)->enabled, authenticated, std::move((*row)->hint)};
}

bool app_locked(db::Database& db, const security::AuthSession& session) {
  if (is_authenticated(session)) return false;
  auto c = db.lock();
  auto row = read_row(c);
  // A settings row that cannot be read may hold a password: the gate stays shut rather than
  // letting every command through.
  if (!row) return true;
  // A missing row or is_enabled = 0 gives false; is_enabled = 1 gives true, since the flag was
  // already found unset above.
  return *row && (*row)->enabled;
}

Result<bool> unlock(db::Database& db, security::AuthSession& session, std::string_view password) {
  auto c = db.lock();
  auto ok = check_password(db, session, password);
  if (!ok) {
    // A back-off refusal or a damaged hash takes the default branch and stays an error, so false
    // means a rejected password.
    switch (ok.error().kind) {
      case ErrorKind::Validation: return false;
      case ErrorKind::NotFound:
        return fail(AppError::business_rule("Password protection is not enabled"));
      default: return fail(ok.error());
    }
  }
  set_authenticated(session, true);
  return true;
}

void lock(security::AuthSession& session) { set_authenticated(session, false); }

Status enable_password(db::Database& db, security::AuthSession& session, std::string_view password,
                       const std::optional<std::string>& hint) {
  if (auto r = check_length(password); !r) return r;
  auto phc = hash_password(password);  // before the company lock: hashing is slow
  if (!phc) return fail(phc.error());
  auto c = db.lock();
  // Every company has the row; should it be gone, it is made again, so that enabling never
  // answers success while storing nothing.
  if (auto r = db::execute(c, "INSERT INTO auth_settings (id, password_hash, is_enabled, hint) VALUES (1, ?1, 1, ?2) "
      "ON CONFLICT(id) DO UPDATE SET password_hash = excluded.password_hash, is_enabled = 1, "
      "hint = excluded.hint, updated_at = datetime('now')", *phc, hint); !r) return r;
  set_authenticated(session, true);
  return {};
}

// The old password is checked first, so a wrong one counts towards the back-off even when the new
// one is too short. The hint is replaced too: passing none clears the stored one.
Status change_password(db::Database& db, security::AuthSession& session,
                       std::string_view old_password, std::string_view new_password,
                       const std::optional<std::string>& hint) {
  if (auto r = check_password(db, session, old_password); !r) return r;
  if (auto r = check_length(new_password); !r) return r;
  auto phc = hash_password(new_password);
  if (!phc) return fail(phc.error());
  auto c = db.lock();
  if (auto r = db::execute(c, "UPDATE auth_settings\n"
      "SET password_hash = ?1, hint = ?2, updated_at = datetime('now')\n"
      "WHERE id = 1", *phc, hint); !r) return r;
  set_authenticated(session, true);
  return {};
}

// Clears the hash but keeps the row, so a later enable_password takes the ON CONFLICT branch.
Status disable_password(db::Database& db, security::AuthSession& session, std::string_view password) {
  if (auto r = check_password(db, session, password); !r) return r;
  auto c = db.lock();
  if (auto r = c.exec(
          "UPDATE auth_settings\n"
          "SET password_hash = NULL, is_enabled = 0, hint = NULL, updated_at = datetime('now')\n"
          "WHERE id = 1");
      !r)
    return r;
  set_authenticated(session, true);
  return {};
}

}  // namespace velquorn::auth_service
