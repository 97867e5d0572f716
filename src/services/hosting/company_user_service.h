#pragma once
// The hosted company's own user accounts: a sign-in name, a display name, a password hash, an
// administrator flag, an active flag and one grant row per area. The host's page manages them
// through local commands and a signed-in administrator through remote operations; both doors
// call these functions, and the host's sign-in and request loop read the same rows through the
// readers at the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/area.h"
#include "common/error.h"
#include "common/json.h"
#include "models/hosting/hosting.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::company_user_service {

// A sign-in name longer than this (in characters, after trimming) is refused when the user is
// created, so that the host can refuse a longer one at sign-in without hashing anything.
inline constexpr std::size_t kMaxLoginChars = 256;
inline constexpr std::size_t kMinPasswordBytes = 8;

using models::CompanyUser;
using models::GrantRecord;

// The area of one of the five words, byte for byte ("sales", "purchasing", "banking",
// "payroll", "books"); none for anything else, "Sales" and "none" included.
std::optional<Area> parse_area(std::string_view word);

// A fresh Argon2id hash of the password in the PHC string form. A failure of the hashing is an
// error whose text is "Could not hash the password: {}" alone.
Result<std::string> hash_password(std::string_view password);

// Each call below is one transaction: a statement that fails undoes the call's earlier ones. Every
// check runs before anything is written, and the hashing before the database is locked.

// Creates an active user and answers its id. Login and display name are stored trimmed; the
// login is refused when another differs from it only in the case of ASCII letters.
Result<std::int64_t> insert_user(db::Database& db, std::string_view login, std::string_view display_name,
                                 std::string_view password, bool is_admin, const std::vector<GrantRecord>& grants);

// Every user, inactive ones too, by display name in byte order, each with its grants by area.
Result<std::vector<CompanyUser>> load_users(db::Database& db);

// Replaces the administrator flag and the whole set of grants. An id that matches no user
// succeeds with an empty list and fails on the first grant otherwise.
Status replace_user_grants(db::Database& db, std::int64_t user_id, bool is_admin,
                           const std::vector<GrantRecord>& grants);

// An id that matches no user answers success and changes nothing.
Status update_user_active(db::Database& db, std::int64_t user_id, bool is_active);
Status update_user_password(db::Database& db, std::int64_t user_id, std::string_view new_password);

// ---- What the host's sign-in and request loop read ------------------------------------------

// Whether a login as typed (trimmed first) is longer than any stored one can be; the sign-in
// refuses it as a wrong password without a look-up or a hash.
bool login_too_long(std::string_view login);

// The user a sign-in names: the login trimmed, compared ignoring the case of ASCII letters.
struct SignInUser {
  std::int64_t id = 0;
  std::string display_name;
  std::string password_hash;  // PHC string
  bool is_admin = false;
  bool is_active = false;
};
Result<std::optional<SignInUser>> find_user_for_sign_in(db::Database& db, std::string_view login);

// What a user may do now, read again before each request: gone, inactive, administrator, and the
// grant rows as stored (rows naming no area are kept; `parse_area` skips them).
struct UserStanding {
  bool is_active = false;
  bool is_admin = false;
  std::vector<GrantRecord> grants;
};
// None when no user has the id. One hold of the database lock for both reads.
Result<std::optional<UserStanding>> load_user_standing(db::Database& db, std::int64_t user_id);

// The grant rows of one user, by area name.
Result<std::vector<GrantRecord>> load_user_grants(db::Database& db, std::int64_t user_id);

}  // namespace velquorn::company_user_service
