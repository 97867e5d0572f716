#include "models/imports/import_profile.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(GroupedKind)
VQ_RECORD_DEFINE(FieldMapping)
VQ_RECORD_DEFINE_OWN_READER(GroupedImportMapping)
VQ_RECORD_DEFINE(ImportProfile)

Status read_input(const json& j, GroupedImportMapping& out) {
  // A null kind is as good as none: refused as missing, once the fields before it are read.
  if (auto kind = record::given_value(j, "kind"); kind && kind->is_null()) {
    json without_kind = j;
    without_kind.erase("kind");
    return record::read(without_kind, out);
  }
  return record::read(j, out);
}

}  // namespace velquorn::models
