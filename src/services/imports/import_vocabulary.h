#pragma once
// What the spreadsheet import speaks: the eight kinds of record a file can bring in, the fields a
// column can fill for each, and the ready-made mappings for other programs' exports. Compiled-in
// constants; nothing here reads the company.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/imports/import_vocabulary.h"

namespace velquorn::data_import_service {

using models::ColumnMapping;
using models::ImportTargetField;
using models::ImportEntityType;
using models::ImportTemplate;

// The eight ids in their fixed order.
const std::vector<std::string_view>& entity_type_ids();
// The entity types with their fields, in the fixed order.
std::vector<ImportEntityType> import_entity_types();
// The fields of one entity type (the id compared exactly), or none for an unknown id.
std::optional<std::vector<ImportTargetField>> import_target_fields(std::string_view entity_type);
// The fourteen templates in list order.
std::vector<ImportTemplate> import_templates();

}  // namespace velquorn::data_import_service
