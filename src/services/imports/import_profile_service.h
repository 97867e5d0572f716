#pragma once
// Saved import profiles: how a file's columns feed the grouped document import, stored under a
// name so the next file of the same shape needs no work. The records here are also the argument
// of the grouped import's commands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::data_import_service {

struct FieldMapping {
  std::string field;
  std::vector<std::string> columns;
  std::string separator = " ";
  bool as_attributes = false;
};
void to_json(json& j, const FieldMapping& m);
Status read_input(const json& j, FieldMapping& out);
void from_json(const json& j, FieldMapping& out);

enum class GroupedKind { Invoice, SalesOrder, PurchaseOrder };
std::string_view grouped_kind_word(GroupedKind kind);

struct GroupedImportMapping {
  std::string group_by;
  GroupedKind kind = GroupedKind::SalesOrder;
  std::optional<std::string> kind_column;
  std::vector<std::string> kind_values;
  std::vector<FieldMapping> header_fields;
  std::vector<FieldMapping> line_fields;
  bool create_missing_customers = false;
  bool create_missing_products = false;
};
void to_json(json& j, const GroupedImportMapping& s);
Status read_input(const json& j, GroupedImportMapping& out);
void from_json(const json& j, GroupedImportMapping& out);

struct ImportProfile {
  std::optional<std::int64_t> id;
  std::string name;
  GroupedImportMapping mapping;  // the grouping, as the page sends it and as the profile row keeps it
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> last_used_at;
};
void to_json(json& j, const ImportProfile& p);
Status read_input(const json& j, ImportProfile& out);
void from_json(const json& j, ImportProfile& out);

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
