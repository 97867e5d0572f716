/*
 * Defines the import vocabulary's records and replies, and the two steps that read a column index.
 */
#include "models/imports/import_vocabulary.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

// A negative index passes here and wraps in the cast; check_source_index refuses it afterwards.
Status read_source_index(const json& v, std::size_t& out) {
  std::int64_t index = 0;
  if (auto r = read_input(v, index); !r) return r;
  out = static_cast<std::size_t>(index);
  return {};
}

// Looks at the JSON value because the converted index has lost its sign.
Status check_source_index(const json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0)
    return input_error("expected a whole number from 0");
  return {};
}

VQ_RECORD_DEFINE(ColumnMapping)

VQ_REPLY_DEFINE(ImportTargetField);
VQ_REPLY_DEFINE(ImportEntityType);
VQ_REPLY_DEFINE(ImportTemplate);

VQ_REPLY_DEFINE(ParsedImportFile);

}  // namespace velquorn::models
