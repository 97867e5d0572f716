#include "boundary/access_log.h"

#include "db/database.h"

namespace velquorn::boundary::host {

void log_access(db::Database& db, AccessEvent event, const AccessLine& line) {
  auto conn = db.lock();
  if (auto st = conn.prepare(
          "INSERT INTO access_log (event, login, display_name, device_name, address, detail) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")) {
    st->bind_all(access_event_word(event), line.login, line.display_name, line.device_name, line.address,
                 line.detail);
    (void)st->run();
  }
  if (auto st = conn.prepare("DELETE FROM access_log WHERE at < datetime('now', ?1)")) {
    st->bind(1, std::string_view("-180 days"));
    (void)st->run();
  }
}

}  // namespace velquorn::boundary::host
