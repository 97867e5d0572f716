#include "models/security/audit_log_entry.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(AuditLogEntry);

Result<AuditLogEntry> map_audit_log_row(const db::Statement& st) {
  return map_row<AuditLogEntry>(st);
}

VQ_RECORD_DEFINE_OWN_READER(AuditFilter)

Status read_input(const json& j, AuditFilter& f) {
  if (j.is_array()) {
    const auto object = record::list_as_fields<AuditFilter>(j);
    if (!object)
      return input_error(
          fmt::format("invalid length {}, expected an array of 6 filter values", j.size()));
    return record::read(*object, f);
  }
  return record::read(j, f);
}

}  // namespace velquorn::models
