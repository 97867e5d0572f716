#pragma once
// What the spreadsheet import speaks: a file column sent to a field, the fields each kind of record
// has, and the ready-made mappings for other programs' exports.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One file column sent to one target field. `source_index` counts header cells from 0 (in a
// template, the row's position in the template).
struct ColumnMapping {
  std::size_t source_index = 0;
  std::string source_header;
  std::string target_field;
};
// Its own reader: source_index is a count from 0, and one below 0 is refused with its own text.
VQ_RECORD(ColumnMapping, no_rows, VQ_REQ(source_index), VQ_REQ(source_header), VQ_REQ(target_field));

struct ImportTargetField {
  std::string key;
  std::string label;
  bool required = false;
};
VQ_REPLY(ImportTargetField, no_rows,
         VQ_OUT(key), VQ_OUT(label), VQ_OUT(required));

struct ImportEntityType {
  std::string id;
  std::string label;
  std::vector<ImportTargetField> fields;
};
VQ_REPLY(ImportEntityType, no_rows,
         VQ_OUT(id), VQ_OUT(label), VQ_OUT(fields));

struct ImportTemplate {
  std::string id;
  std::string vendor_name;
  std::string entity_type;
  std::vector<ColumnMapping> header_mappings;
};
VQ_REPLY(ImportTemplate, no_rows,
         VQ_OUT(id), VQ_OUT(vendor_name), VQ_OUT(entity_type), VQ_OUT(header_mappings));

struct ParsedImportFile {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::size_t total_rows = 0;
  std::optional<std::string> suggested_entity;
  std::optional<std::string> suggested_source;
  std::vector<ColumnMapping> suggested_mappings;
};
VQ_REPLY(ParsedImportFile, no_rows,
         VQ_OUT(headers), VQ_OUT(rows), VQ_OUT(total_rows), VQ_OUT(suggested_entity),
         VQ_OUT(suggested_source), VQ_OUT(suggested_mappings));

}  // namespace velquorn::models
