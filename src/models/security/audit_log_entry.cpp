#include "models/security/audit_log_entry.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<AuditLogEntry> map_audit_log_row(const db::Statement& st) {
  using namespace rows;
  AuditLogEntry e;
  VQ_READ(e.id, int64(st, 0));
  VQ_READ(e.table_name, text(st, 1));
  VQ_READ(e.record_id, int64(st, 2));
  VQ_READ(e.action, text(st, 3));
  VQ_READ(e.old_values, opt_text(st, 4));
  VQ_READ(e.new_values, opt_text(st, 5));
  VQ_READ(e.user_id, opt_text(st, 6));
  VQ_READ(e.timestamp, text(st, 7));
  return e;
}

void to_json(json& nlohmann_json_j, const AuditLogEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, table_name, record_id, action, old_values, new_values, user_id, timestamp)
}

void to_json(json& nlohmann_json_j, const AuditFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(table_name, record_id, action, date_from, date_to, limit)
}

Status read_input(const json& j, AuditFilter& f) {
  if (j.is_array()) {
    if (j.size() != 6)
      return input_error(
          fmt::format("invalid length {}, expected an array of 6 filter values", j.size()));
    const char* names[] = {"table_name", "record_id", "action", "date_from", "date_to", "limit"};
    Status steps[] = {read_input(j[0], f.table_name), read_input(j[1], f.record_id),
                      read_input(j[2], f.action),     read_input(j[3], f.date_from),
                      read_input(j[4], f.date_to),    read_input(j[5], f.limit)};
    for (std::size_t i = 0; i < 6; ++i)
      if (!steps[i])
        return input_error(fmt::format("invalid value for field `{}`: {}", names[i],
                                       steps[i].error().message));
    return {};
  }
  return FieldReader(j)
      .optional("table_name", f.table_name)
      .optional("record_id", f.record_id)
      .optional("action", f.action)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("limit", f.limit)
      .status();
}
VQ_JSON_FROM_INPUT(AuditFilter)

}  // namespace velquorn::models
