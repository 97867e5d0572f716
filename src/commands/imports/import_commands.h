#pragma once
// The import commands: the spreadsheet front door (the vocabulary and reading a chosen file, all
// answered on this machine), running an import, and the saved import profiles.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "services/imports/data_import_service.h"
#include "services/imports/entity_import.h"
#include "services/imports/grouped_import.h"
#include "services/imports/import_profile_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_import_commands(app::CommandTable& table);

namespace import_commands {

Result<std::vector<data_import_service::ImportEntityType>> get_import_entity_types();
Result<std::vector<data_import_service::ImportTargetField>> get_import_target_fields(std::string entity_type);
Result<std::vector<data_import_service::ImportTemplate>> get_import_templates();
Result<data_import_service::ParsedImportFile> parse_import_file(std::string content);
Result<data_import_service::DataImportResult> execute_import(
    db::Database& db, std::string entity_type, std::string content,
    std::vector<data_import_service::ColumnMapping> mappings);

Result<std::vector<data_import_service::ImportProfile>> get_import_profiles(db::Database& db);
Result<std::int64_t> save_import_profile(db::Database& db, data_import_service::ImportProfile profile);
Status delete_import_profile(db::Database& db, std::int64_t id);
Result<std::vector<std::string>> check_import_profile_columns(db::Database& db, std::int64_t id,
                                                              std::vector<std::string> headers);

Result<data_import_service::GroupedPreview> preview_grouped_import(
    db::Database& db, std::string content, data_import_service::GroupedImportMapping grouping);
// A run naming a saved profile stamps it as used, whatever became of the documents.
Result<data_import_service::GroupedImportResult> run_grouped_import(
    db::Database& db, std::string content, data_import_service::GroupedImportMapping grouping,
    std::optional<std::int64_t> profile_id);

}  // namespace import_commands
}  // namespace velquorn
