/*
 * Creates, changes and reads user accounts held in two tables, users and user_grants. Writers
 * check their input and do any hashing first, then lock, open a transaction and commit as the last
 * step, so an early return leaves nothing half written. Readers lock and fill records; the three
 * that hand out grants share one query. Logins are trimmed and compared through LOWER both when a
 * user is created and when one signs in, and the two places must stay alike.
 */
#include "services/hosting/company_user_service.h"

#include <fmt/format.h>

#include <utility>

#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/security/password_hash.h"

namespace velquorn::company_user_service {

namespace rows = models::rows;

// Compares with area_name of the entries of kAreas, so the accepted words follow that list and
// need no second table here.
std::optional<Area> parse_area(std::string_view word) {
  for (const Area a : kAreas)
    if (area_name(a) == word) return a;
  return std::nullopt;
}

// A new salt is made on each call, so hashing one password twice gives two different strings.
// Stored hashes therefore can't be compared with a fresh one; the salt needed for checking is part
// of the PHC string.
Result<std::string> hash_password(std::string_view password) {
  auto salt = password_hash::new_salt();
  if (!salt) return fail(AppError::other(fmt::format("Could not hash the password: {}", salt.error())));
  auto phc = password_hash::hash(password, *salt);
  if (!phc) return fail(AppError::other(fmt::format("Could not hash the password: {}", phc.error())));
  return std::move(*phc);
}

namespace {

// The password is measured as given, without trimming, unlike the login and the display name.
Status check_password(std::string_view password) {
  if (password.size() < kMinPasswordBytes)
    return fail(AppError::validation("The password must be at least 8 characters."));
  return {};
}

// Goes through the whole list before the caller writes anything, so one unknown word refuses all
// the grants. An empty list passes.
Status check_areas(const std::vector<GrantRecord>& grants) {
  for (const auto& g : grants)
    if (!parse_area(g.area)) return fail(AppError::validation(fmt::format("'{}' is not an area Velquorn has.", unicode::echoed(g.area))));
  return {};
}

// Opens no transaction of its own and must run inside the caller's: when the third grant fails,
// the caller returns without committing and the first two are undone with it.
Status insert_grants(db::Connection& conn, std::int64_t user_id, const std::vector<GrantRecord>& grants) {
  for (const auto& g : grants)
    if (auto r = db::execute(conn, "INSERT INTO user_grants (user_id, area, can_read, can_write) VALUES (?1, ?2, ?3, ?4)",
                             user_id, g.area, g.can_read, g.can_write);
        !r)
      return r;
  return {};
}

// Shared by load_users, load_user_grants and load_user_standing, so the three give a user's grants
// in the same order.
constexpr std::string_view kGrantsOfUser =
    "SELECT area, can_read, can_write FROM user_grants WHERE user_id = ?1 ORDER BY area";

// One update of the users row under its own transaction.
template <class... A>
Status update_one(db::Database& db, std::string_view sql, const A&... args) {
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Success means that the statement ran, not that a row matched; the number of changed rows is
  // not looked at.
  if (auto r = db::execute(conn, sql, args...); !r) return r;
  return tx->commit();
}

}  // namespace

Result<std::int64_t> insert_user(db::Database& db, std::string_view login, std::string_view display_name,
                                 std::string_view password, bool is_admin, const std::vector<GrantRecord>& grants) {
  // The trimmed views are used for the checks, the look-up and the insert alike, so what is
  // compared is what gets stored. They point into the caller's text and own nothing.
  const std::string_view trimmed_login = unicode::trim_white_space(login);
  const std::string_view trimmed_name = unicode::trim_white_space(display_name);
  if (trimmed_login.empty() || trimmed_name.empty())
    return fail(AppError::validation("A user needs both a sign-in name and a display name."));
  if (unicode::code_point_count(trimmed_login) > kMaxLoginChars)
    return fail(AppError::validation("A sign-in name can be at most 256 characters."));
  if (auto r = check_password(password); !r) return fail(std::move(r.error()));
  if (auto r = check_areas(grants); !r) return fail(std::move(r.error()));
  // Argon2id is slow on purpose; hashing before the lock is taken keeps other users of the
  // database from waiting for it.
  auto phc = hash_password(password);
  if (!phc) return fail(std::move(phc.error()));

  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Look-up and insert share one hold of the lock, so no other caller of this database object can
  // add the same login in between. SQLite's LOWER folds ASCII only: "Anna" and "anna" clash,
  // "Émile" and "émile" do not.
  auto used = db::query_one(
      conn, "SELECT COUNT(*) FROM users WHERE LOWER(login) = LOWER(?1)",
      [](db::Statement& st) { return rows::int64(st, 0); }, trimmed_login);
  if (!used) return fail(std::move(used.error()));
  if (used->value_or(0) > 0)
    return fail(AppError::validation(fmt::format("The sign-in name '{}' is already used.", unicode::echoed(trimmed_login))));
  if (auto r = db::execute(conn, "INSERT INTO users (login, display_name, password_hash, is_admin) VALUES (?1, ?2, ?3, ?4)",
                           trimmed_login, trimmed_name, *phc, is_admin);
      !r)
    return fail(std::move(r.error()));
  // Must be read before the grants are inserted, because each of those inserts may move the last
  // row id on to a grant's row.
  const std::int64_t id = conn.last_insert_rowid();
  if (auto r = insert_grants(conn, id, grants); !r) return fail(std::move(r.error()));
  if (auto r = tx->commit(); !r) return fail(std::move(r.error()));
  return id;
}

Result<std::vector<CompanyUser>> load_users(db::Database& db) {
  // Held until the return, so the users and their grants are read without another holder of the
  // lock writing between the queries. A user without grants keeps an empty list.
  auto conn = db.lock();
  auto users = db::query_all(conn, "SELECT id, login, display_name, is_admin, is_active FROM users ORDER BY display_name",
                             models::map_row<CompanyUser>);
  if (!users) return fail(std::move(users.error()));
  // The connection's statement cache keeps the grants statement prepared across the users.
  for (auto& u : *users) {
    auto grants = db::query_all(conn, kGrantsOfUser, models::map_row<GrantRecord>, u.id);
    if (!grants) return fail(std::move(grants.error()));
    u.grants = std::move(*grants);
  }
  return users;
}

Status replace_user_grants(db::Database& db, std::int64_t user_id, bool is_admin,
                           const std::vector<GrantRecord>& grants) {
  if (auto r = check_areas(grants); !r) return r;
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  if (auto r = db::execute(conn, "UPDATE users SET is_admin = ?1, updated_at = datetime('now') WHERE id = ?2", is_admin,
                           user_id);
      !r)
    return r;
  // The old rows go before the new ones are written, so the list given is the complete result:
  // with sales and books stored, a list of banking alone leaves only banking. The shared
  // transaction keeps the old grants if an insert fails.
  if (auto r = db::execute(conn, "DELETE FROM user_grants WHERE user_id = ?1", user_id); !r) return r;
  if (auto r = insert_grants(conn, user_id, grants); !r) return r;
  return tx->commit();
}

// Touches only the flag and the change time; password hash and grants stay, so a user made active
// again has the same grants as before.
Status update_user_active(db::Database& db, std::int64_t user_id, bool is_active) {
  return update_one(db, "UPDATE users SET is_active = ?1, updated_at = datetime('now') WHERE id = ?2", is_active,
                    user_id);
}

Status update_user_password(db::Database& db, std::int64_t user_id, std::string_view new_password) {
  // Checked first, so a password that is too short costs no hash.
  if (auto r = check_password(new_password); !r) return r;
  auto phc = hash_password(new_password);
  if (!phc) return fail(std::move(phc.error()));
  return update_one(db, "UPDATE users SET password_hash = ?1, updated_at = datetime('now') WHERE id = ?2", *phc,
                    user_id);
}

bool login_too_long(std::string_view login) {
  // Uses the same trimming, count and limit as insert_user, so exactly 256 characters are still
  // allowed. Code points are counted, not bytes: 256 times "é" is 512 bytes and passes.
  return unicode::code_point_count(unicode::trim_white_space(login)) > kMaxLoginChars;
}

// Only looks the user up; no password is compared here. An inactive user is returned like an
// active one, so the caller has to test is_active itself. No match is an empty optional, not an
// error.
Result<std::optional<SignInUser>> find_user_for_sign_in(db::Database& db, std::string_view login) {
  auto conn = db.lock();
  return db::query_one(
      conn, "SELECT id, display_name, password_hash, is_admin, is_active FROM users WHERE LOWER(login) = LOWER(?1)",
      [](db::Statement& st) -> Result<SignInUser> {
        SignInUser u;
        VQ_READ(u.id, rows::int64(st, 0));
        VQ_READ(u.display_name, rows::text(st, 1));
        VQ_READ(u.password_hash, rows::text(st, 2));
        VQ_READ(u.is_admin, rows::flag_nonzero(st, 3));
        VQ_READ(u.is_active, rows::flag_nonzero(st, 4));
        return u;
      },
      unicode::trim_white_space(login));
}

// An unknown id gives an empty list, just like a user without grants; load_user_standing tells the
// two apart.
Result<std::vector<GrantRecord>> load_user_grants(db::Database& db, std::int64_t user_id) {
  auto conn = db.lock();
  return db::query_all(conn, kGrantsOfUser, models::map_row<GrantRecord>, user_id);
}

Result<std::optional<UserStanding>> load_user_standing(db::Database& db, std::int64_t user_id) {
  auto conn = db.lock();
  auto flags = db::query_one(
      conn, "SELECT is_active, is_admin FROM users WHERE id = ?1",
      [](db::Statement& st) -> Result<UserStanding> {
        UserStanding s;
        VQ_READ(s.is_active, rows::flag_nonzero(st, 0));
        VQ_READ(s.is_admin, rows::flag_nonzero(st, 1));
        return s;
      },
      user_id);
  if (!flags) return fail(std::move(flags.error()));
  // No such user is a successful answer without a value, and the grants are not read.
  if (!*flags) return std::optional<UserStanding>{};
  // Runs the query on the connection already held instead of calling load_user_grants, which would
  // take the lock again.
  auto grants = db::query_all(conn, kGrantsOfUser, models::map_row<GrantRecord>, user_id);
  if (!grants) return fail(std::move(grants.error()));
  (*flags)->grants = std::move(*grants);
  return flags;
}

}  // namespace velquorn::company_user_service
