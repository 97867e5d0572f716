#include "net/session_store.h"

#include "db/database.h"

namespace velquorn::net::session_store {

std::optional<PairedMachine> find_paired_machine(db::Database& db, std::string_view token_hash) {
  auto conn = db.lock();
  auto st = conn.prepare("SELECT id, device_name FROM paired_devices WHERE token_hash = ?1 AND revoked = 0");
  if (!st) return std::nullopt;
  st->bind(1, token_hash);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto id = st->get_int64(0);
  auto name = st->get_text(1);
  if (!id || !name) return std::nullopt;
  return PairedMachine{*id, std::move(*name)};
}

std::expected<std::int64_t, std::string> record_machine(db::Database& db, std::string_view name,
                                                        std::string_view token_hash) {
  auto conn = db.lock();
  auto st = conn.prepare("INSERT INTO paired_devices (device_name, token_hash) VALUES (?1, ?2)");
  if (!st) return std::unexpected(st.error().message);
  st->bind_all(name, token_hash);
  if (auto ran = st->run(); !ran) return std::unexpected(ran.error().message);
  return conn.last_insert_rowid();
}

void touch_machine(db::Database& db, std::int64_t machine_id) {
  auto conn = db.lock();
  if (auto st = conn.prepare("UPDATE paired_devices SET last_seen_at = datetime('now') WHERE id = ?1")) {
    st->bind(1, machine_id);
    (void)st->run();
  }
}

std::optional<UserRow> find_user(db::Database& db, std::string_view login) {
  auto conn = db.lock();
  auto st = conn.prepare(
      "SELECT id, display_name, password_hash, is_admin, is_active FROM users "
      "WHERE LOWER(login) = LOWER(?1)");
  if (!st) return std::nullopt;
  st->bind(1, login);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto id = st->get_int64(0);
  auto display_name = st->get_text(1);
  auto hash = st->get_text(2);
  auto admin = st->get_flag_nonzero(3);
  auto active = st->get_flag_nonzero(4);
  if (!id || !display_name || !hash || !admin || !active) return std::nullopt;
  return UserRow{*id, std::move(*display_name), std::move(*hash), *admin, *active};
}

namespace {

boundary::AreaGrants all_areas() {
  boundary::AreaGrants grants{.admin = true};
  for (const Area a : kAreas) {
    grants.read |= boundary::AreaGrants::bit(a);
    grants.write |= boundary::AreaGrants::bit(a);
  }
  return grants;
}

Result<boundary::AreaGrants> grants_in(db::Connection& conn, std::int64_t user_id) {
  auto st = conn.prepare("SELECT area, can_read, can_write FROM user_grants WHERE user_id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, user_id);
  boundary::AreaGrants grants;
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto area_word = st->get_text(0);
    auto can_read = st->get_flag_nonzero(1);
    auto can_write = st->get_flag_nonzero(2);
    if (!area_word) return fail(area_word.error());
    if (!can_read) return fail(can_read.error());
    if (!can_write) return fail(can_write.error());
    const auto area = boundary::area_from_word(*area_word);
    if (!area) continue;
    const auto bit = boundary::AreaGrants::bit(*area);
    if (*can_write) grants.write |= bit;
    if (*can_write || *can_read) grants.read |= bit;
  }
  return grants;
}

}  // namespace

Result<boundary::AreaGrants> read_grants(db::Database& db, std::int64_t user_id, bool is_admin) {
  if (is_admin) return all_areas();
  auto conn = db.lock();
  return grants_in(conn, user_id);
}

Standing standing(db::Database& db, std::int64_t machine_id, std::int64_t user_id) {
  const Standing revoked{Standing::Kind::machine_revoked, {}};
  auto conn = db.lock();
  {
    auto st = conn.prepare("SELECT revoked FROM paired_devices WHERE id = ?1");
    if (!st) return revoked;
    st->bind(1, machine_id);
    auto row = st->step();
    if (!row || !*row) return revoked;
    auto flag = st->get_int64(0);
    if (!flag || *flag != 0) return revoked;
  }
  auto st = conn.prepare("SELECT is_admin, is_active FROM users WHERE id = ?1");
  if (!st) return revoked;
  st->bind(1, user_id);
  auto row = st->step();
  // A user who is no longer there can no more work than a turned-off one.
  if (!row) return revoked;
  if (!*row) return Standing{Standing::Kind::user_disabled, {}};
  auto admin = st->get_flag_nonzero(0);
  auto active = st->get_flag_nonzero(1);
  if (!admin || !active) return revoked;
  if (!*active) return Standing{Standing::Kind::user_disabled, {}};
  if (*admin) return Standing{Standing::Kind::signed_in, all_areas()};
  auto grants = grants_in(conn, user_id);
  if (!grants) return revoked;
  return Standing{Standing::Kind::signed_in, *grants};
}

}  // namespace velquorn::net::session_store
