#pragma once
// The import commands: the spreadsheet front door (the vocabulary and reading a chosen file, all
// answered on this machine), running an import, and the saved import profiles.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "services/imports/data_import_service.h"
#include "services/imports/entity_import.h"
#include "services/imports/grouped_import.h"
#include "services/imports/import_profile_service.h"

namespace velquorn {

void register_import_commands(app::CommandTable& table);

namespace import_commands {

Result<std::vector<data_import_service::ImportEntityType>> get_import_entity_types();
Result<std::vector<data_import_service::ImportTargetField>> get_import_target_fields(std::string entity_type);
Result<std::vector<data_import_service::ImportTemplate>> get_import_templates();

// A run naming a saved profile stamps it as used, whatever became of the documents.
Result<data_import_service::GroupedImportResult> run_grouped_import(
    db::Database& db, std::string content, data_import_service::GroupedImportMapping grouping,
    std::optional<std::int64_t> profile_id);

}  // namespace import_commands
}  // namespace velquorn
