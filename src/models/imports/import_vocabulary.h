#pragma once
// What the spreadsheet import speaks: a file column sent to a field, the fields each kind of record
// has, and the ready-made mappings for other programs' exports.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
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
// source_index is read as any whole number and, once every field is read, one below 0 is refused
// as "expected a whole number from 0".
Status read_source_index(const json& v, std::size_t& out);
Status check_source_index(const json& v);
VQ_RECORD(ColumnMapping, no_rows,
          VQ_REQ(source_index).input_with(&read_source_index).then_check(&check_source_index),
          VQ_REQ(source_header), VQ_REQ(target_field));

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
