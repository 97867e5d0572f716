#pragma once
// The company's own settings: the one row of `company_settings` (id 1), read by every part of the
// program through load_company_settings and replaced whole by the settings page.
#include <optional>

#include "common/error.h"
#include "common/json.h"
#include "models/company/company_settings.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::company_settings_service {

// Reads row 1 under the database lock. The late-fee, reminder, entity-type and reporting-basis
// columns fall back to their defaults when NULL; the flags are true only for the stored value 1.
// A missing row is the Database error kSettingsMissing (every company file is made with the
// row); a NULL in any other column that is not optional fails the read in the same kind.
inline constexpr std::string_view kSettingsMissing =
    "The company file holds no company settings, so it cannot be used as it is.";
Result<models::CompanySettings> load_company_settings(db::Database& db);

// The row update shared by the local command and the host's operation of the same name: one
// UPDATE of every stored field but `id`, `created_at` and `period_closed_through`. The next
// invoice and estimate numbers never fall (the larger of stored and given wins), a negative
// late-fee repeat interval is stored as 0, and `updated_at` becomes now. A missing row is not an
// error here.
Status update_company_settings_row(db::Database& db, const models::CompanySettings& settings);

// The whole save: the row update, one audit entry when the entity
// type changed (its failure ignored), and the row as stored afterwards.
Result<models::CompanySettings> update_company_settings(db::Database& db,
                                                        const models::CompanySettings& settings);

using models::CompanySettingsArgs;

}  // namespace velquorn::company_settings_service
