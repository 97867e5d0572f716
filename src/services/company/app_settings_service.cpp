#include "services/company/app_settings_service.h"

#include "db/database.h"
#include "db/one_row.h"
#include "models/json_io.h"

namespace velquorn::app_settings_service {

void to_json(json& nlohmann_json_j, const AppSettings& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, theme_mode, accent_color, sidebar_collapsed, created_at, updated_at)
}

Status read_input(const json& j, AppSettings& s) {
  return models::FieldReader(j)
      .required("id", s.id)
      .required("theme_mode", s.theme_mode)
      .required("accent_color", s.accent_color)
      .required("sidebar_collapsed", s.sidebar_collapsed)
      .optional("created_at", s.created_at)
      .optional("updated_at", s.updated_at)
      .status();
}

void from_json(const json& j, AppSettings& out) { models::throw_if_failed(read_input(j, out)); }

Result<AppSettings> load_app_settings(db::Database& db) {
  auto c = db.lock();
  auto st = c.prepare(
      "SELECT id, theme_mode, accent_color, sidebar_collapsed, created_at, updated_at "
      "FROM app_settings WHERE id = 1");
  if (!st) return fail(st.error());
  auto settings = db::read_one(*st, [](const db::Statement& row) -> Result<AppSettings> {
    auto id = row.get_int64(0);
    auto theme = row.get_text(1);
    auto accent = row.get_text(2);
    auto collapsed = row.get_int64(3);
    auto created = row.get_opt_text(4);
    auto updated = row.get_opt_text(5);
    if (!id) return fail(id.error());
    if (!theme) return fail(theme.error());
    if (!accent) return fail(accent.error());
    if (!collapsed) return fail(collapsed.error());
    if (!created) return fail(created.error());
    if (!updated) return fail(updated.error());
    AppSettings s;
    s.id = *id;
    s.theme_mode = std::move(*theme);
    s.accent_color = std::move(*accent);
    s.sidebar_collapsed = *collapsed == 1;
    s.created_at = std::move(*created);
    s.updated_at = std::move(*updated);
    return s;
  });
  if (!settings) return fail(settings.error());
  return settings->value_or(AppSettings{});
}

Result<AppSettings> update_app_settings(db::Database& db, const AppSettings& settings) {
  {
    auto c = db.lock();
    auto st = c.prepare(
        "INSERT OR REPLACE INTO app_settings (id, theme_mode, accent_color, sidebar_collapsed, "
        "updated_at) VALUES (1, ?1, ?2, ?3, datetime('now'))");
    if (!st) return fail(st.error());
    st->bind_all(settings.theme_mode, settings.accent_color, settings.sidebar_collapsed);
    if (auto r = st->run(); !r) return fail(r.error());
  }
  return load_app_settings(db);
}

}  // namespace velquorn::app_settings_service
