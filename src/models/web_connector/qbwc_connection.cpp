#include "models/web_connector/qbwc_connection.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<QbwcConnection> map_qbwc_connection_row(const db::Statement& st) {
  using namespace rows;
  QbwcConnection c;
  VQ_READ(c.id, opt_int64(st, 0));
  VQ_READ(c.app_name, text(st, 1));
  VQ_READ(c.app_url, text(st, 2));
  VQ_READ(c.app_id, opt_text(st, 3));
  VQ_READ(c.app_description, opt_text(st, 4));
  VQ_READ(c.username, text(st, 5));
  VQ_READ(c.owner_id, opt_text(st, 6));
  VQ_READ(c.file_id, opt_text(st, 7));
  VQ_READ(c.has_password, flag_nonzero(st, 8));
  VQ_READ(c.run_every_minutes, opt_int32(st, 9));
  VQ_READ(c.is_active, flag_nonzero(st, 10));
  VQ_READ(c.last_run_at, opt_text(st, 11));
  VQ_READ(c.last_status, opt_text(st, 12));
  VQ_READ(c.last_message, opt_text(st, 13));
  VQ_READ(c.created_at, opt_text(st, 14));
  return c;
}

void to_json(json& nlohmann_json_j, const QbwcConnection& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, app_name, app_url, app_id, app_description, username, owner_id, file_id,
              has_password, run_every_minutes, is_active, last_run_at, last_status, last_message,
              created_at)
}

Status read_input(const json& j, QbwcConnection& c) {
  return FieldReader(j)
      .optional("id", c.id)
      .required("app_name", c.app_name)
      .required("app_url", c.app_url)
      .optional("app_id", c.app_id)
      .optional("app_description", c.app_description)
      .required("username", c.username)
      .optional("owner_id", c.owner_id)
      .optional("file_id", c.file_id)
      .defaulted("has_password", c.has_password, false)
      .optional("run_every_minutes", c.run_every_minutes)
      .defaulted("is_active", c.is_active, true)
      .optional("last_run_at", c.last_run_at)
      .optional("last_status", c.last_status)
      .optional("last_message", c.last_message)
      .optional("created_at", c.created_at)
      .status();
}

Result<QbwcConnection> parse_qbwc_connection_input(const json& j) {
  QbwcConnection c;
  if (auto s = read_input(j, c); !s) return fail(s.error());
  return c;
}
VQ_JSON_FROM_INPUT(QbwcConnection)

}  // namespace velquorn::models
