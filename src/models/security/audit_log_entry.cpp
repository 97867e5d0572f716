#include "models/security/audit_log_entry.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(AuditLogEntry);
VQ_REPLY_DEFINE(AuditLogLine);

Result<AuditLogEntry> map_audit_log_row(const db::Statement& st) {
  return map_row<AuditLogEntry>(st);
}

VQ_RECORD_DEFINE_LIST_FORM(AuditFilter, "filter")

}  // namespace velquorn::models
