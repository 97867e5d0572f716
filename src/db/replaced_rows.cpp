#include "db/replaced_rows.h"

#include <fmt/format.h>

namespace velquorn::db {

namespace {

// The condition, over rows aliased `r`, of those that share a key with the row written (NEW):
// its id or any unique key of it that is not NULL (NULLs never meet, as SQLite keys them).
std::string meeting(const ReplacedRows& rows) {
  std::string same = "r.id = NEW.id";
  for (const auto column : listed_columns(rows.unique)) same += fmt::format(" OR r.{0} = NEW.{0}", column);
  return same;
}

std::string with_rows(std::string_view noted, std::string_view rows) {
  std::string out(noted);
  for (std::size_t at; (at = out.find("{rows}")) != std::string::npos;) out.replace(at, 6, rows);
  return out;
}

}  // namespace

std::string replaced_row_removed(std::string_view notes, std::string_view kind) {
  return fmt::format("DELETE FROM {} AND id = OLD.id; ", replaced_notes(notes, kind));
}

std::string replaced_notes(std::string_view notes, std::string_view kind) {
  return fmt::format("{} WHERE kind = '{}'", notes, kind);
}

GatedTrigger replaced_rows_triggers(std::string_view prefix, std::string_view notes, const ReplacedRows& rows) {
  const std::string of_kind = replaced_notes(notes, rows.kind);
  const std::string same = meeting(rows);
  std::string keys = "id";
  if (!rows.unique.empty()) keys += fmt::format(", {}", rows.unique);
  // Notes left by a write that met rows without replacing them go first, whatever this write
  // meets: only the notes of this write are read after it.
  const auto note = [&](std::string_view but) {
    const std::string which = fmt::format("{}({})", but, same);
    return fmt::format("DELETE FROM {0}; INSERT INTO {1} (kind, id, {2}) {3};", of_kind, notes, rows.columns,
                       with_rows(rows.noted, which));
  };
  const auto noting = [&](std::string_view but) {
    return fmt::format("EXISTS (SELECT 1 FROM {0}) OR EXISTS (SELECT 1 FROM {1} r WHERE {2}({3}))", of_kind,
                       rows.table, but, same);
  };
  // A noted row still there was not replaced (this write met it by a key, then was ignored or
  // failed): only the row written itself may hold a noted id.
  const std::string made_good = fmt::format(
      "DELETE FROM {0} AND id <> NEW.id AND id IN (SELECT id FROM {1}); {2}DELETE FROM {0};", of_kind, rows.table,
      rows.made_good);
  // Almost every write meets no row and leaves no note: the work is gated (db/stored_triggers.h),
  // the row's id and keys handed on, and for a change of a key the id it had.
  std::vector<GivenValue> row{{"id", "NEW.id"}};
  for (const auto column : listed_columns(rows.unique)) row.push_back({column, fmt::format("NEW.{}", column)});
  std::vector<GivenValue> changed = row;
  changed.push_back({"old_id", "OLD.id"});
  GatedTrigger all;
  const auto made = [&](std::string_view what, std::string_view event, std::string_view when,
                        const std::vector<GivenValue>& given, std::string_view body) {
    all.append(gated_trigger(fmt::format("{}{}_{}", prefix, rows.table, what), event, when, given, body));
  };
  const std::string noted = fmt::format("EXISTS (SELECT 1 FROM {})", of_kind);
  made("replaced_by_insert", fmt::format("BEFORE INSERT ON {}", rows.table), noting(""), row, note(""));
  made("replaced_insert_made_good", fmt::format("AFTER INSERT ON {}", rows.table), noted, row, made_good);
  made("replaced_by_update", fmt::format("BEFORE UPDATE OF {} ON {}", keys, rows.table),
       noting("r.id <> OLD.id AND "), changed, note("r.id <> NEW.old_id AND "));
  made("replaced_update_made_good", fmt::format("AFTER UPDATE OF {} ON {}", keys, rows.table), noted, row,
       made_good);
  return all;
}

}  // namespace velquorn::db
