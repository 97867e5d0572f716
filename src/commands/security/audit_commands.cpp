/*
 * Answers the audit log's commands by passing them to the audit service. The general listing takes
 * its filter from the caller and pairs entries with user names; the history of one record builds
 * its own filter and returns plain entries. Pruning passes the retention days on unchanged.
 */
#include "commands/security/audit_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/security/audit_service.h"

namespace velquorn::audit_commands {

namespace {
// Fixed here because the history command takes no limit from its caller.
constexpr std::int64_t kRecordHistoryLimit = 100;
}

Result<std::vector<models::AuditLogLine>> get_audit_log(db::Database& db, models::AuditFilter filter) {
  auto named = audit_service::query_named_audit_log(db, filter);
  if (!named) return fail(named.error());
  std::vector<models::AuditLogLine> lines;
  lines.reserve(named->size());
  // The entries are moved, not copied; `named` is local and is not read again after this loop.
  for (auto& e : *named) lines.push_back({std::move(e.entry), std::move(e.user_name)});
  return lines;
}

Result<std::vector<models::AuditLogEntry>> get_record_audit_history(db::Database& db,
                                                                    std::string table_name,
                                                                    std::int64_t record_id) {
  // Only the table, the record and the limit are set. The other fields keep their defaults, so the
  // caller cannot narrow the history further.
  models::AuditFilter filter;
  filter.table_name = std::move(table_name);
  filter.record_id = record_id;
  filter.limit = kRecordHistoryLimit;
  return audit_service::query_audit_log(db, filter);
}

Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days) {
  return audit_service::prune_audit_log(db, retention_days);
}

}  // namespace velquorn::audit_commands

namespace velquorn {

void register_audit_commands(app::CommandTable& table) {
  using namespace registering;
  table.add("get_audit_log", app::Contract{Area::none, Effect::read}.admin().record("AuditArgs"), CommandKind::Async,
            &audit_commands::get_audit_log, state<db::Database>("db"),
            arg<models::AuditFilter>("filter"));
  table.add("get_record_audit_history",
            app::Contract{Area::none, Effect::read}.unrouted(),
            CommandKind::Async,
            &audit_commands::get_record_audit_history, state<db::Database>("db"),
            arg<std::string>("tableName"), arg<std::int64_t>("recordId"));
  table.add("prune_audit_log", app::Contract{Area::none, Effect::write}.unrouted(), CommandKind::Async,
            &audit_commands::prune_audit_log, state<db::Database>("db"),
            arg<std::int64_t>("retentionDays"));
}

}  // namespace velquorn
