/*
 * Reads and replaces the single settings row, with id 1. An update writes the row and then answers
 * through the same load that readers use.
 */
#include "services/company/app_settings_service.h"

#include "db/database.h"
#include "db/one_row.h"
#include "db/execute.h"

namespace velquorn::app_settings_service {

Result<AppSettings> load_app_settings(db::Database& db) {
  auto c = db.lock();
  auto settings = db::query_one(
      c,
      "SELECT id, theme_mode, accent_color, sidebar_collapsed, created_at, updated_at "
      "FROM app_settings WHERE id = 1",
      models::map_row<AppSettings>);
  if (!settings) return fail(settings.error());
  // A missing row is not an error here, only a failed query is.
  return settings->value_or(AppSettings{});
}

Result<AppSettings> update_app_settings(db::Database& db, const AppSettings& settings) {
  {
    // The block ends the lock before load_app_settings takes its own, so the answer is what the
    // row holds at that later read.
    auto c = db.lock();
    if (auto r = db::execute(c,
                             "INSERT OR REPLACE INTO app_settings (id, theme_mode, accent_color, "
                             "sidebar_collapsed, updated_at) VALUES (1, ?1, ?2, ?3, datetime('now'))",
                             settings.theme_mode, settings.accent_color, settings.sidebar_collapsed);
        !r)
      return fail(r.error());
  }
  return load_app_settings(db);
}

}  // namespace velquorn::app_settings_service
