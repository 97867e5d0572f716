#include "services/imports/import_profile_service.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/execute.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::data_import_service {

namespace {
constexpr std::array<std::string_view, 3> kKindWords{"invoice", "sales_order", "purchase_order"};
}

std::string_view grouped_kind_word(GroupedKind kind) { return models::word_of(kind, kKindWords); }

void to_json(json& nlohmann_json_j, const FieldMapping& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(field, columns, separator, as_attributes)
}

Status read_input(const json& j, FieldMapping& m) {
  return models::FieldReader(j)
      .required("field", m.field)
      .required("columns", m.columns)
      .defaulted("separator", m.separator, " ")
      .defaulted("as_attributes", m.as_attributes, false)
      .status();
}

VQ_JSON_FROM_INPUT(FieldMapping)

void to_json(json& j, const GroupedImportMapping& s) {
  j = json::object();
  j["group_by"] = s.group_by;
  j["kind"] = grouped_kind_word(s.kind);
  j["kind_column"] = s.kind_column;
  j["kind_values"] = s.kind_values;
  j["header_fields"] = s.header_fields;
  j["line_fields"] = s.line_fields;
  j["create_missing_customers"] = s.create_missing_customers;
  j["create_missing_products"] = s.create_missing_products;
}

Status read_input(const json& j, GroupedImportMapping& s) {
  models::FieldReader reader(j);
  reader.required("group_by", s.group_by);
  if (auto r = reader.status(); !r) return r;
  auto kind = j.find("kind");
  if (kind == j.end() || kind->is_null()) return models::input_error("missing field `kind`");
  if (auto r = models::read_word_strict(*kind, kKindWords, s.kind); !r)
    return models::input_error(fmt::format("invalid value for field `kind`: {}", r.error().message));
  return reader.optional("kind_column", s.kind_column)
      .defaulted("kind_values", s.kind_values, std::vector<std::string>{})
      .defaulted("header_fields", s.header_fields, std::vector<FieldMapping>{})
      .defaulted("line_fields", s.line_fields, std::vector<FieldMapping>{})
      .defaulted("create_missing_customers", s.create_missing_customers, false)
      .defaulted("create_missing_products", s.create_missing_products, false)
      .status();
}

VQ_JSON_FROM_INPUT(GroupedImportMapping)

void to_json(json& nlohmann_json_j, const ImportProfile& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, mapping, created_at, updated_at, last_used_at)
}

Status read_input(const json& j, ImportProfile& p) {
  // The id and the time stamps are the table's: read when sent, never trusted.
  return models::FieldReader(j)
      .optional("id", p.id)
      .required("name", p.name)
      .required("mapping", p.mapping)
      .optional("created_at", p.created_at)
      .optional("updated_at", p.updated_at)
      .optional("last_used_at", p.last_used_at)
      .status();
}

VQ_JSON_FROM_INPUT(ImportProfile)

std::optional<GroupedImportMapping> read_stored_grouping(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value) return std::nullopt;
  GroupedImportMapping grouping;
  if (!read_input(*parsed.value, grouping)) return std::nullopt;
  return grouping;
}

Result<std::vector<ImportProfile>> load_import_profiles(db::Database& db) {
  struct Stored {
    ImportProfile profile;
    std::string grouping_text;
  };
  auto c = db.lock();
  auto rows = db::query_all(
      c,
      "SELECT id, name, mapping, last_used_at, created_at, updated_at FROM import_profiles "
      "ORDER BY last_used_at IS NULL, last_used_at DESC, name COLLATE NOCASE",
      [](const db::Statement& st) -> Result<Stored> {
        namespace rows = models::rows;
        Stored s;
        std::int64_t id = 0;
        VQ_READ(id, rows::int64(st, 0));
        s.profile.id = id;
        VQ_READ(s.profile.name, rows::text(st, 1));
        VQ_READ(s.grouping_text, rows::text(st, 2));
        VQ_READ(s.profile.last_used_at, rows::opt_text(st, 3));
        VQ_READ(s.profile.created_at, rows::opt_text(st, 4));
        VQ_READ(s.profile.updated_at, rows::opt_text(st, 5));
        return s;
      });
  if (!rows) return fail(rows.error());
  std::vector<ImportProfile> out;
  out.reserve(rows->size());
  for (auto& s : *rows) {
    auto grouping = read_stored_grouping(s.grouping_text);
    if (!grouping) continue;  // kept in the table, missing from every list until saved again
    s.profile.mapping = std::move(*grouping);
    out.push_back(std::move(s.profile));
  }
  return out;
}

Result<ImportProfile> find_import_profile(db::Database& db, std::int64_t id) {
  auto all = load_import_profiles(db);
  if (!all) return fail(all.error());
  for (auto& p : *all)
    if (p.id == id) return std::move(p);
  return fail(AppError::not_found(fmt::format("Import profile {} not found", id)));
}

Result<std::int64_t> upsert_import_profile(db::Database& db, const ImportProfile& profile) {
  const std::string name(unicode::trim_white_space(profile.name));
  if (name.empty())
    return fail(AppError::validation("Give the mapping a name so you can find it again."));
  std::string grouping_text;
  try {
    grouping_text = json(profile.mapping).dump();
  } catch (const std::exception& e) {
    return fail(AppError::validation(
        fmt::format("Mapping could not be saved: {}", json_words::from_library(e.what()))));
  }
  // One lock from the look-up to the write, so two saves of one name cannot both insert.
  auto c = db.lock();
  auto found = db::query_int64(c, "SELECT id FROM import_profiles WHERE name = ?1 COLLATE NOCASE", name);
  if (found && *found) {
    if (auto r = db::execute(
            c, "UPDATE import_profiles SET mapping = ?1, updated_at = datetime('now') WHERE id = ?2",
            grouping_text, **found);
        !r)
      return fail(r.error());
    return **found;
  }
  return db::insert(c, "INSERT INTO import_profiles (name, mapping) VALUES (?1, ?2)", name,
                    grouping_text);
}

Status delete_import_profile_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM import_profiles WHERE id = ?1", id);
}

Result<std::vector<std::string>> check_import_profile_columns(db::Database& db, std::int64_t id,
                                                              const std::vector<std::string>& headers) {
  auto profile = find_import_profile(db, id);
  if (!profile) return fail(profile.error());
  const auto& grouping = profile->mapping;
  const auto blank = [](std::string_view t) { return unicode::trim_white_space(t).empty(); };
  std::vector<std::string> named;
  const auto add = [&](const std::string& column) {
    if (blank(column)) return;
    for (const auto& n : named)
      if (n == column) return;
    named.push_back(column);
  };
  if (!blank(grouping.group_by)) named.push_back(grouping.group_by);
  if (grouping.kind_column) add(*grouping.kind_column);
  for (const auto* list : {&grouping.header_fields, &grouping.line_fields})
    for (const auto& m : *list)
      for (const auto& column : m.columns) add(column);
  std::vector<std::string> missing;
  for (const auto& column : named) {
    const auto wanted = unicode::trim_white_space(column);
    bool present = false;
    for (const auto& h : headers) present = present || unicode::trim_white_space(h) == wanted;
    if (!present) missing.push_back(column);
  }
  return missing;
}

Status touch_import_profile(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "UPDATE import_profiles SET last_used_at = datetime('now') WHERE id = ?1",
                     id);
}

}  // namespace velquorn::data_import_service
