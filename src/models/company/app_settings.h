#pragma once
// The application settings: row 1 of `app_settings`, a theme mode, an accent colour and whether
// the sidebar is collapsed. The core keeps the three values as given and gives them no meaning.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct AppSettings {
  std::int64_t id = 1;
  std::string theme_mode = "system";
  std::string accent_color = "#3b82f6";
  bool sidebar_collapsed = false;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// `id`, `theme_mode`, `accent_color` and `sidebar_collapsed` are required (the first missing one
// is named); the two times are optional text and never used. Rows by position, in declaration
// order; the flag is true only for the stored 1.
VQ_RECORD(AppSettings, by_position,
          VQ_REQ(id), VQ_REQ(theme_mode), VQ_REQ(accent_color), VQ_REQ(sidebar_collapsed).flag64(),
          VQ_OPT(created_at), VQ_OPT(updated_at));

}  // namespace velquorn::models
