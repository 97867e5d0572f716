#pragma once
// The audit log as the page sees it: one entry per row of `audit_log`, and the filter that
// selects entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct AuditLogEntry {
  std::int64_t id = 0;
  std::string table_name;
  std::int64_t record_id = 0;
  std::string action;                     // "INSERT", "UPDATE", "DELETE" or "EXPORT"
  std::optional<std::string> old_values;  // JSON text as stored, never parsed
  std::optional<std::string> new_values;
  std::optional<std::string> user_id;     // none for entries made at the desktop
  std::string timestamp;                  // UTC "YYYY-MM-DD HH:MM:SS" as stored
};

inline constexpr std::string_view kAuditLogColumns =
    "SELECT id, table_name, record_id, action, old_values, new_values, user_id, timestamp "
    "FROM audit_log";

// The eight columns in the order of kAuditLogColumns.
VQ_FIELDS(AuditLogEntry,
          VQ_OUT(id), VQ_OUT(table_name), VQ_OUT(record_id), VQ_OUT(action), VQ_OUT(old_values),
          VQ_OUT(new_values), VQ_OUT(user_id), VQ_OUT(timestamp));
VQ_REPLY(AuditLogEntry, by_position, VQ_GROUP(AuditLogEntry));
Result<AuditLogEntry> map_audit_log_row(const db::Statement& st);

// A line of the audit log as the log's screen lists it: the entry's members, then the name of its
// user (audit_service::NamedAuditEntry).
struct AuditLogLine : AuditLogEntry {
  std::optional<std::string> user_name;
};
VQ_REPLY(AuditLogLine, no_rows, VQ_GROUP(AuditLogEntry), VQ_OUT(user_name));

// Every field optional: absent (or null) means no condition.
struct AuditFilter {
  std::optional<std::string> table_name;  // exact, case-sensitive
  std::optional<std::int64_t> record_id;
  std::optional<std::string> action;
  // Bounds on the entries' timestamps, compared as text: a day or a whole "YYYY-MM-DD HH:MM:SS"
  // (the page's end of a day), so not dates.
  std::optional<std::string> date_from;  // timestamp >= it
  std::optional<std::string> date_to;    // timestamp <= it
  std::optional<std::int64_t> limit;     // 500 when absent; negative means no limit
};
inline constexpr std::int64_t kDefaultAuditLimit = 500;

// An object (other keys ignored) or an array of the six values in field order: its own reader
// takes the array.
VQ_RECORD(AuditFilter, no_rows,
          VQ_OPT(table_name), VQ_OPT(record_id), VQ_OPT(action), VQ_OPT(date_from), VQ_OPT(date_to),
          VQ_OPT(limit));

}  // namespace velquorn::models
