/*
 * Keeps the list of paired devices and reads the access log. A device is added with a token hash,
 * found again by that hash and switched off by a flag that leaves its row in place. Names pass
 * through stored_device_name on both adding and renaming, so the two follow one rule. Each
 * database call takes the lock once, and row ids and change counts are read before it is released.
 */
#include "services/hosting/paired_device_service.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::paired_device_service {

namespace rows = models::rows;

// Trims before cutting, so leading blanks don't use up the limit. A blank name comes out empty,
// which rename_device refuses and insert_paired_device replaces.
std::string stored_device_name(std::string_view name) {
  return unicode::first_characters(unicode::trim_white_space(name), kMaxDeviceNameChars);
}

namespace {

Status not_in_the_list() { return fail(AppError::other("That device is not in the list.")); }

}  // namespace

Result<std::vector<PairedDevice>> list_paired_devices(db::Database& db) {
  auto conn = db.lock();
  // Revoked devices are listed too. The id settles the order of devices created at the same time.
  return db::query_all(conn,
                       "SELECT id, device_name, revoked, created_at, last_seen_at\n"
                       "             FROM paired_devices ORDER BY created_at DESC, id DESC",
                       models::map_row<PairedDevice>);
}

Status revoke_device(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  if (auto r = db::execute(conn, "UPDATE paired_devices SET revoked = 1 WHERE id = ?1", id); !r) return r;
  // SQLite counts matched rows even when the value stays the same, so revoking a device twice
  // succeeds and only an unknown id ends here.
  if (conn.changes() == 0) return not_in_the_list();
  return {};
}

Status rename_device(db::Database& db, std::int64_t id, std::string_view name) {
  const std::string stored = stored_device_name(name);
  if (stored.empty()) return fail(AppError::other("A device needs a name."));
  auto conn = db.lock();
  if (auto r = db::execute(conn, "UPDATE paired_devices SET device_name = ?1 WHERE id = ?2", stored, id); !r) return r;
  if (conn.changes() == 0) return not_in_the_list();
  return {};
}

std::int64_t access_log_limit(std::optional<std::int64_t> limit) {
  if (!limit) return kDefaultAccessLogLines;
  // 0 and -5 both become 1. The lower bound matters because SQLite takes a negative LIMIT as no
  // limit at all.
  return std::clamp<std::int64_t>(*limit, 1, kMostAccessLogLines);
}

Result<std::vector<AccessLogEntry>> list_access_log(db::Database& db, std::optional<std::int64_t> limit) {
  auto conn = db.lock();
  // Sorting comes before the limit, so the newest entries are kept and the oldest are cut off.
  return db::query_all(
      conn,
      "SELECT id, at, event, login, display_name, device_name, address, detail\n"
      "             FROM access_log ORDER BY at DESC, id DESC LIMIT ?1",
      models::map_row<AccessLogEntry>,
      access_log_limit(limit));
}

Result<std::int64_t> insert_paired_device(db::Database& db, std::string_view device_name, std::string_view token_hash) {
  std::string stored = stored_device_name(device_name);
  // Unlike a rename, pairing does not fail for want of a name.
  if (stored.empty()) stored = kUnnamedDevice;
  auto conn = db.lock();
  if (auto r = db::execute(conn, "INSERT INTO paired_devices (device_name, token_hash) VALUES (?1, ?2)", stored,
                           token_hash);
      !r)
    return fail(std::move(r.error()));
  return conn.last_insert_rowid();
}

// A revoked device is found as well, with its flag set, so the caller must check the flag before
// accepting the device.
Result<std::optional<DeviceStanding>> find_device_by_token_hash(db::Database& db, std::string_view token_hash) {
  auto conn = db.lock();
  return db::query_one(
      conn, "SELECT id, device_name, revoked FROM paired_devices WHERE token_hash = ?1",
      [](db::Statement& st) -> Result<DeviceStanding> {
        DeviceStanding d;
        VQ_READ(d.id, rows::int64(st, 0));
        VQ_READ(d.device_name, rows::text(st, 1));
        VQ_READ(d.revoked, rows::flag_nonzero(st, 2));
        return d;
      },
      token_hash);
}

Result<bool> device_revoked(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  auto flag = db::query_one(
      conn, "SELECT revoked FROM paired_devices WHERE id = ?1",
      [](db::Statement& st) { return rows::flag_nonzero(st, 0); }, id);
  if (!flag) return fail(std::move(flag.error()));
  // A device whose row is gone counts as revoked. A failed read is passed on as an error above and
  // is not turned into an answer.
  return flag->value_or(true);
}

// Unlike rename_device, this doesn't check for a matching row, so an unknown id succeeds and
// changes nothing. SQLite's 'now' is in UTC.
Status mark_device_seen(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  return db::execute(conn, "UPDATE paired_devices SET last_seen_at = datetime('now') WHERE id = ?1", id);
}

}  // namespace velquorn::paired_device_service
