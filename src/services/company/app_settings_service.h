#pragma once
// The application settings: row 1 of `app_settings`, a theme mode, an accent colour and whether
// the sidebar is collapsed. The core keeps the three values as given and gives them no meaning.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "models/company/app_settings.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::app_settings_service {

using models::AppSettings;

// Row 1, or the defaults (times null) when the row is missing; nothing is written. A NULL theme
// or colour is a read failure. Failures carry SQLite's own text in the Database kind.
Result<AppSettings> load_app_settings(db::Database& db);

// One INSERT OR REPLACE of row 1 (so `created_at` restarts with
// `updated_at`), then the row read back. The record's id and times are not used.
Result<AppSettings> update_app_settings(db::Database& db, const AppSettings& settings);

}  // namespace velquorn::app_settings_service
