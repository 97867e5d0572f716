#pragma once
// Saved import profiles (models/imports/import_profile.h): how a file's columns feed the grouped
// document import, stored under a name so the next file of the same shape needs no work.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/imports/import_profile.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::data_import_service {

using models::FieldMapping;
using models::GroupedImportMapping;
using models::GroupedKind;
using models::ImportProfile;

// A profile's stored grouping text read back: none when it is not one JSON value, misses
// `group_by` or `kind`, or names another kind.
std::optional<GroupedImportMapping> read_stored_grouping(std::string_view text);

// Used profiles first, most recent first, then the others by name without regard to case.
// A profile whose stored grouping no longer reads is left out.
Result<std::vector<ImportProfile>> load_import_profiles(db::Database& db);
// NotFound "Import profile {id} not found", also for one whose grouping no longer reads.
Result<ImportProfile> find_import_profile(db::Database& db, std::int64_t id);
// Found by the trimmed name without regard to case: updates that one's grouping (its stored name
// stays), else inserts. Answers the profile's id.
Result<std::int64_t> upsert_import_profile(db::Database& db, const ImportProfile& profile);
// An id with no row is no error.
Status delete_import_profile_row(db::Database& db, std::int64_t id);
// The columns the profile's grouping names, each once, that `headers` (compared trimmed, with case)
// lacks, in the order the grouping names them.
Result<std::vector<std::string>> check_import_profile_columns(db::Database& db, std::int64_t id,
                                                              const std::vector<std::string>& headers);
// Stamps the profile as used now; the only writer of `last_used_at`.
Status touch_import_profile(db::Database& db, std::int64_t id);

}  // namespace velquorn::data_import_service
