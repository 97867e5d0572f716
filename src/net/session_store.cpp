/*
 * Turns what the hosting services answer about machines and users into the values a host session
 * works with. Failures are folded on the way: a lookup that fails reads as nobody found, and a
 * standing that cannot be read reads as a refusal, so a database error never grants access. Only
 * recording a machine and reading grants pass an error on to the caller.
 */
#include "net/session_store.h"

#include "boundary/company_users.h"
#include "db/database.h"
#include "services/hosting/company_user_service.h"
#include "services/hosting/paired_device_service.h"

namespace velquorn::net::session_store {

namespace users = company_user_service;
namespace devices = paired_device_service;

std::optional<PairedMachine> find_paired_machine(db::Database& db, std::string_view token_hash) {
  auto found = devices::find_device_by_token_hash(db, token_hash);
  // The outer test is a failed query, the inner one a query that matched no row.
  if (!found || !*found || (*found)->revoked) return std::nullopt;
  return PairedMachine{(*found)->id, std::move((*found)->device_name)};
}

std::expected<std::int64_t, std::string> record_machine(db::Database& db, std::string_view name,
                                                        std::string_view token_hash) {
  auto id = devices::insert_paired_device(db, name, token_hash);
  if (!id) return std::unexpected(id.error().message);
  return *id;
}

void touch_machine(db::Database& db, std::int64_t machine_id) {
  (void)devices::mark_device_seen(db, machine_id);
}

std::optional<UserRow> find_user(db::Database& db, std::string_view login) {
  auto found = users::find_user_for_sign_in(db, login);
  if (!found || !*found) return std::nullopt;
  auto& user = **found;
  // An inactive user is returned like any other; is_active leaves the decision to the caller.
  return UserRow{user.id, std::move(user.display_name), std::move(user.password_hash), user.is_admin,
                 user.is_active};
}

Result<boundary::AreaGrants> read_grants(db::Database& db, std::int64_t user_id, bool is_admin) {
  // An administrator's grant rows are not read, so missing rows or a failing query cannot narrow
  // these rights.
  if (is_admin) return boundary::area_grants(true, {});
  auto rows = users::load_user_grants(db, user_id);
  if (!rows) return fail(rows.error());
  return boundary::area_grants(false, *rows);
}

Standing standing(db::Database& db, std::int64_t machine_id, std::int64_t user_id) {
  const Standing revoked{Standing::Kind::machine_revoked, {}};
  // One hold for the machine and the user, so a request sees both as they were at one moment.
  auto hold = db.lock();
  auto machine_gone = devices::device_revoked(db, machine_id);
  if (!machine_gone || *machine_gone) return revoked;
  auto user = users::load_user_standing(db, user_id);
  // A failed read ends as machine_revoked, while a row that is absent ends as user_disabled below.
  if (!user) return revoked;
  // A user who is no longer there can no more work than a turned-off one.
  if (!*user || !(*user)->is_active) return Standing{Standing::Kind::user_disabled, {}};
  return Standing{Standing::Kind::signed_in, boundary::area_grants((*user)->is_admin, (*user)->grants)};
}

}  // namespace velquorn::net::session_store
