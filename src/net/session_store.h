#pragma once
// What a host session needs of the company's tables, in the session's terms: paired machines,
// users and their rights. The statements are the hosting services' (services/hosting), which
// the hosting screen's commands use too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/boundary_types.h"
#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::net::session_store {

struct PairedMachine {
  std::int64_t id = 0;
  std::string name;
};

// The unrevoked machine holding the token of this hash; a failing query reads as none.
std::optional<PairedMachine> find_paired_machine(db::Database& db, std::string_view token_hash);

// Records a newly paired machine; the error is the database's own text.
std::expected<std::int64_t, std::string> record_machine(db::Database& db, std::string_view name,
                                                        std::string_view token_hash);

// Notes that the machine reached the host; a failure is of no consequence.
void touch_machine(db::Database& db, std::int64_t machine_id);

struct UserRow {
  std::int64_t id = 0;
  std::string display_name;
  std::string password_hash;
  bool is_admin = false;
  bool is_active = false;
};

// The user whose login equals `login` ignoring ASCII case; a failing query reads as none.
std::optional<UserRow> find_user(db::Database& db, std::string_view login);

// The user's rights: every area for an administrator, else the user's grant rows (a write grant
// is also a read grant; rows naming no known area are skipped).
Result<boundary::AreaGrants> read_grants(db::Database& db, std::int64_t user_id, bool is_admin);

// Where a signed-in session stands before each request.
struct Standing {
  enum class Kind : std::uint8_t { signed_in, machine_revoked, user_disabled };
  Kind kind = Kind::machine_revoked;
  boundary::AreaGrants grants;
};

// The machine's pairing (revoked, gone or unreadable all count as revoked), then the user's
// active flag and rights as they are now, under one hold of the database.
Standing standing(db::Database& db, std::int64_t machine_id, std::int64_t user_id);

}  // namespace velquorn::net::session_store
