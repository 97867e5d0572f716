#pragma once
// A Web Connector connection (`qbwc_connections`). The record never carries the saved password,
// only whether one is saved.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct QbwcConnection {
  std::optional<std::int64_t> id;
  std::string app_name;
  std::string app_url;
  std::optional<std::string> app_id;
  std::optional<std::string> app_description;
  std::string username;
  std::optional<std::string> owner_id;
  std::optional<std::string> file_id;
  bool has_password = false;
  std::optional<std::int32_t> run_every_minutes;  // none: never picked by the scheduled runs
  bool is_active = true;
  std::optional<std::string> last_run_at;
  std::optional<std::string> last_status;
  std::optional<std::string> last_message;
  std::optional<std::string> created_at;
};

#define VQ_QBWC_CONNECTION_QUERY                                                          \
  "SELECT id, app_name, app_url, app_id, app_description, username, owner_id, file_id, "  \
  "password IS NOT NULL AND password != '', run_every_minutes, is_active, last_run_at, "  \
  "last_status, last_message, created_at FROM qbwc_connections"
inline constexpr std::string_view kQbwcConnectionSelect = VQ_QBWC_CONNECTION_QUERY;
inline constexpr std::string_view kQbwcConnectionById = VQ_QBWC_CONNECTION_QUERY " WHERE id = ?1";
inline constexpr std::string_view kQbwcConnectionList = VQ_QBWC_CONNECTION_QUERY " ORDER BY app_name";

// app_name, app_url and username are required; the flags default to no password and active.
// Rows by position, in the order of the query above; the flags are true for any value but 0.
VQ_RECORD(QbwcConnection, by_position,
          VQ_OPT(id), VQ_REQ(app_name), VQ_REQ(app_url), VQ_OPT(app_id), VQ_OPT(app_description),
          VQ_REQ(username), VQ_OPT(owner_id), VQ_OPT(file_id),
          VQ_DEF(has_password, false).nonzero(), VQ_OPT(run_every_minutes),
          VQ_DEF(is_active, true).nonzero(), VQ_OPT(last_run_at), VQ_OPT(last_status),
          VQ_OPT(last_message), VQ_OPT(created_at));

}  // namespace velquorn::models
