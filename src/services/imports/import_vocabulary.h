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

namespace velquorn::data_import_service {

// One file column sent to one target field. `source_index` counts header cells from 0 (in a
// template, the row's position in the template).
struct ColumnMapping {
  std::size_t source_index = 0;
  std::string source_header;
  std::string target_field;
};
void to_json(json& j, const ColumnMapping& m);
Status read_input(const json& j, ColumnMapping& out);
void from_json(const json& j, ColumnMapping& out);

struct ImportTargetField {
  std::string key;
  std::string label;
  bool required = false;
};
void to_json(json& j, const ImportTargetField& f);

struct ImportEntityType {
  std::string id;
  std::string label;
  std::vector<ImportTargetField> fields;
};
void to_json(json& j, const ImportEntityType& t);

struct ImportTemplate {
  std::string id;
  std::string vendor_name;
  std::string entity_type;
  std::vector<ColumnMapping> header_mappings;
};
void to_json(json& j, const ImportTemplate& t);

// The eight ids in their fixed order.
const std::vector<std::string_view>& entity_type_ids();
// The entity types with their fields, in the fixed order.
std::vector<ImportEntityType> import_entity_types();
// The fields of one entity type (the id compared exactly), or none for an unknown id.
std::optional<std::vector<ImportTargetField>> import_target_fields(std::string_view entity_type);
// The fourteen templates in list order.
std::vector<ImportTemplate> import_templates();

}  // namespace velquorn::data_import_service
