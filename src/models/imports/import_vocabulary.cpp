#include "models/imports/import_vocabulary.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(ColumnMapping)

Status read_input(const json& j, ColumnMapping& m) {
  std::int64_t index = 0;
  auto r = FieldReader(j)
               .required("source_index", index)
               .required("source_header", m.source_header)
               .required("target_field", m.target_field)
               .status();
  if (!r) return r;
  if (index < 0)
    return input_error("invalid value for field `source_index`: expected a whole number from 0");
  m.source_index = static_cast<std::size_t>(index);
  return {};
}

VQ_REPLY_DEFINE(ImportTargetField);
VQ_REPLY_DEFINE(ImportEntityType);
VQ_REPLY_DEFINE(ImportTemplate);

VQ_REPLY_DEFINE(ParsedImportFile);

}  // namespace velquorn::models
