#pragma once
// What the Web Connector client reads from a program's .qwc file.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"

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
VQ_JSON_RECORD(QwcFile, app_name, app_id, app_url, app_description, app_support, username,
               owner_id, file_id, qb_type, run_every_minutes)

}  // namespace velquorn::models
