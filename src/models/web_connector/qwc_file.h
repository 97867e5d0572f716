#pragma once
// What the Web Connector client reads from a program's .qwc file.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// A .qwc file as read; the password never travels in it.
struct QwcFile {
  std::string app_name;
  std::optional<std::string> app_id;
  std::string app_url;
  std::optional<std::string> app_description;
  std::optional<std::string> app_support;
  std::string username;
  std::optional<std::string> owner_id;
  std::optional<std::string> file_id;
  std::optional<std::string> qb_type;
  std::optional<std::int32_t> run_every_minutes;
};
VQ_REPLY(QwcFile, no_rows,
         VQ_OUT(app_name), VQ_OUT(app_id), VQ_OUT(app_url), VQ_OUT(app_description),
         VQ_OUT(app_support), VQ_OUT(username), VQ_OUT(owner_id), VQ_OUT(file_id), VQ_OUT(qb_type),
         VQ_OUT(run_every_minutes));

}  // namespace velquorn::models
