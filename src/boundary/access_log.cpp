/*
 * Inserts the event's row, then prunes by the database's own clock, discarding both results.
 */
#include "boundary/access_log.h"

#include "db/database.h"
#include "db/execute.h"

namespace velquorn::boundary::host {

void log_access(db::Database& db, AccessEvent event, const AccessLine& line) {
  // Held until return, so the insert and the removal run under one hold of the lock.
  auto conn = db.lock();
  (void)db::execute(
      conn,
      "INSERT INTO access_log (event, login, display_name, device_name, address, detail) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      access_event_word(event), line.login, line.display_name, line.device_name, line.address,
      line.detail);
  (void)db::execute(conn, "DELETE FROM access_log WHERE at < datetime('now', ?1)",
                    std::string_view("-180 days"));
}

}  // namespace velquorn::boundary::host
