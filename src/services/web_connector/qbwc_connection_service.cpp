/*
 * Stores, changes, deletes and reads the rows of Web Connector connections. Saving parses the
 * file, checks and encrypts the password, and only then takes the database lock to update or
 * insert the row. Changing settings follows the same order: check, encrypt, lock, write. Both end
 * by reading the row back through load_connection, so the caller gets what is stored rather than
 * what was passed in. Failures come back as error results at the step where they happen.
 */
#include "services/web_connector/qbwc_connection_service.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/web_connector/qbwc_file.h"
#include "services/security/credential_service.h"

namespace velquorn::qbwc {

Result<models::QbwcConnection> save_qbwc_connection(db::Database& db,
                                                    const security::SessionKey& key,
                                                    std::string_view content,
                                                    std::string_view password) {
  auto file = parse_qwc_file(content);
  if (!file) return fail(std::move(file.error()));
  // Trimming serves this test only; the untrimmed password is what gets encrypted. A file that
  // cannot be parsed is reported before a missing password.
  if (unicode::trim_white_space(password).empty())
    return fail(
        AppError::validation("Enter the password the program gave you with this .qwc file."));
  // Stored as typed: blanks around a password a program issued may be part of it.
  auto stored = credential_service::encrypt_if_enabled(db, key, password);
  if (!stored) return fail(std::move(stored.error()));

  std::int64_t id = 0;
  {
    auto conn = db.lock();
    // There are two layers: the outer result says whether the query ran, the inner optional
    // whether a row matched, hence the double dereference below.
    auto existing = db::query_int64(
        conn, "SELECT id FROM qbwc_connections WHERE app_url = ?1 AND username = ?2",
        file->app_url, file->username);
    if (!existing) return fail(std::move(existing.error()));
    if (*existing) {
      id = **existing;
      // The interval and the active flag are left out of this update, so importing a file again
      // keeps the values the row already has. The address and user name need no writing, as they
      // are what matched.
      if (auto s = db::execute(conn,
                               "UPDATE qbwc_connections SET app_name = ?1, app_id = ?2, "
                               "app_description = ?3, owner_id = ?4, file_id = ?5, password = ?6, "
                               "updated_at = datetime('now') WHERE id = ?7",
                               file->app_name, file->app_id, file->app_description, file->owner_id,
                               file->file_id, *stored, id);
          !s)
        return fail(std::move(s.error()));
    } else {
      if (auto s = db::execute(
              conn,
              "INSERT INTO qbwc_connections (app_name, app_url, app_id, app_description, username, "
              "password, owner_id, file_id, run_every_minutes, is_active) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1)",
              file->app_name, file->app_url, file->app_id, file->app_description, file->username,
              *stored, file->owner_id, file->file_id, file->run_every_minutes);
          !s)
        return fail(std::move(s.error()));
      // Read under the same hold of the lock as the insert, since another insert on this
      // connection would change the value.
      id = conn.last_insert_rowid();
    }
  }
  // The block above has released its lock by now, so load_connection's own lock does not nest
  // inside it.
  return load_connection(db, id);
}

Result<models::QbwcConnection> update_qbwc_connection_settings(
    db::Database& db, const security::SessionKey& key, std::int64_t id,
    const std::optional<std::string>& password, std::optional<std::int32_t> run_every_minutes,
    bool is_active) {
  // An absent interval passes and is written over the stored one below, so leaving it out clears
  // it rather than keeping it.
  if (run_every_minutes && *run_every_minutes < 1)
    return fail(AppError::validation("Sync every 1 minute or more, or leave it blank."));
  const bool new_password = password && !unicode::trim_white_space(*password).empty();
  std::string stored;
  // Encrypting before the first write means that a failure here leaves the row as it was.
  if (new_password) {
    auto encrypted = credential_service::encrypt_if_enabled(db, key, *password);
    if (!encrypted) return fail(std::move(encrypted.error()));
    stored = std::move(*encrypted);
  }
  {
    auto conn = db.lock();
    if (auto s = db::execute(conn,
                             "UPDATE qbwc_connections SET run_every_minutes = ?1, is_active = ?2, "
                             "updated_at = datetime('now') WHERE id = ?3",
                             run_every_minutes, is_active, id);
        !s)
      return fail(std::move(s.error()));
    // The password has a statement of its own, so the settings update above never touches the
    // stored one.
    if (new_password) {
      if (auto s = db::execute(conn, "UPDATE qbwc_connections SET password = ?1 WHERE id = ?2",
                               stored, id);
          !s)
        return fail(std::move(s.error()));
    }
  }
  // An update that matches no row is no error in SQL; an unknown id is reported here, as not
  // found.
  return load_connection(db, id);
}

Status delete_qbwc_connection_row(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  // The id is not looked up first, and in SQL a delete that matches no row is no error.
  return db::execute(conn, "DELETE FROM qbwc_connections WHERE id = ?1", id);
}

Result<std::vector<models::QbwcConnection>> load_qbwc_connections(db::Database& db) {
  auto conn = db.lock();
  return db::query_all(conn, models::kQbwcConnectionList, models::map_row<models::QbwcConnection>);
}

Result<models::QbwcConnection> load_connection(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  return db::found_or(
      db::query_one(conn, models::kQbwcConnectionById, models::map_row<models::QbwcConnection>, id),
      AppError::not_found(fmt::format("Web Connector connection {} not found", id)));
}

}  // namespace velquorn::qbwc
