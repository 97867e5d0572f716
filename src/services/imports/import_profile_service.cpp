/*
 * Keeps import mappings as JSON text in the `import_profiles` table and turns them back into
 * structs on the way out. Reads go through `load_import_profiles`, so the look-up by id and the
 * column check inherit its skipping of unreadable rows. Writes address the table directly and
 * don't need the stored text to parse. The functions that run SQL take the database lock
 * themselves and hold it until they return.
 */
#include "services/imports/import_profile_service.h"

#include <utility>

#include <fmt/format.h>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/execute.h"

namespace velquorn::data_import_service {

std::optional<GroupedImportMapping> read_stored_grouping(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value) return std::nullopt;
  GroupedImportMapping grouping;
  if (!read_input(*parsed.value, grouping)) return std::nullopt;
  return grouping;
}

Result<std::vector<ImportProfile>> load_import_profiles(db::Database& db) {
  auto c = db.lock();
  // `last_used_at IS NULL` sorts as 0 for used profiles and 1 for unused ones, which puts the
  // unused last; they tie on the date and fall to name order.
  auto rows = db::query_all(
      c,
      "SELECT id, name, mapping, last_used_at, created_at, updated_at FROM import_profiles "
      "ORDER BY last_used_at IS NULL, last_used_at DESC, name COLLATE NOCASE",
      models::map_row<ImportProfile>);
  if (!rows) return fail(rows.error());
  std::vector<ImportProfile> out;
  out.reserve(rows->size());
  for (auto& p : *rows) {
    auto grouping = read_stored_grouping(p.stored_mapping);
    if (!grouping) continue;  // kept in the table, missing from every list until saved again
    p.mapping = std::move(*grouping);
    out.push_back(std::move(p));
  }
  return out;
}

Result<ImportProfile> find_import_profile(db::Database& db, std::int64_t id) {
  // Scans the full list instead of querying by id, so an unreadable row gives the same NotFound as
  // an absent one.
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
    // Serialised before the lock is taken, so a mapping that cannot be written as JSON leaves the
    // table untouched.
    grouping_text = json(profile.mapping).dump();
  } catch (const std::exception& e) {
    return fail(AppError::validation(
        fmt::format("Mapping could not be saved: {}", json_words::from_library(e.what()))));
  }
  // One lock from the look-up to the write, so two saves of one name cannot both insert.
  auto c = db.lock();
  // SQLite's NOCASE folds ASCII letters only: "Orders" finds "ORDERS", but "É" and "é" are
  // different names.
  auto found = db::query_int64(c, "SELECT id FROM import_profiles WHERE name = ?1 COLLATE NOCASE", name);
  if (found && *found) {
    // `last_used_at` is left alone, so saving over a profile does not move it up the list.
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
  // Nothing has been collected yet, so this first name needs no duplicate check.
  if (!blank(grouping.group_by)) named.push_back(grouping.group_by);
  if (grouping.kind_column) add(*grouping.kind_column);
  for (const auto* list : {&grouping.header_fields, &grouping.line_fields})
    for (const auto& m : *list)
      for (const auto& column : m.columns) add(column);
  std::vector<std::string> missing;
  for (const auto& column : named) {
    // Only the comparison is trimmed: " Total " matches the header "Total" but not "total", and if
    // missing is reported with its spaces as stored.
    const auto wanted = unicode::trim_white_space(column);
    bool present = false;
    for (const auto& h : headers) present = present || unicode::trim_white_space(h) == wanted;
    if (!present) missing.push_back(column);
  }
  return missing;
}

Status touch_import_profile(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // `datetime('now')` has whole seconds, so profiles touched within the same second tie and list
  // by name.
  return db::execute(c, "UPDATE import_profiles SET last_used_at = datetime('now') WHERE id = ?1",
                     id);
}

}  // namespace velquorn::data_import_service
