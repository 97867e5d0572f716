#pragma once
// Reading and trimming the audit log from the page.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/security/audit_log_entry.h"
#include "services/security/audit_service.h"

namespace velquorn::audit_commands {

// Entries matching the filter, newest first, at most its limit (500 when absent), each with the
// name of the user who made it.
Result<std::vector<models::AuditLogLine>> get_audit_log(db::Database& db, models::AuditFilter filter);
// The newest 100 entries of one record; an empty list when it has none.
Result<std::vector<models::AuditLogEntry>> get_record_audit_history(db::Database& db,
                                                                    std::string table_name,
                                                                    std::int64_t record_id);
// Deletes entries older than the start of the UTC date `retention_days` ago (at least 30);
// answers how many were deleted.
Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days);

}  // namespace velquorn::audit_commands

namespace velquorn {
void register_audit_commands(app::CommandTable& table);
}
