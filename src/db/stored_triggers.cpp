/*
 * Reads back the triggers stored in the main schema, to compare or name them, and builds SQL text
 * for new ones without running it. Both readers share one query, which passes each row to a
 * callback. The builders only join strings, so names, conditions and bodies go into the SQL
 * exactly as given.
 */
#include "db/stored_triggers.h"

#include <map>
#include <string>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"

namespace velquorn::db {

std::string literal_like_prefix(std::string_view prefix) {
  // LIKE, as SQLite's names, ignores the case of ASCII letters.
  std::string pattern;
  for (const char c : prefix) {
    // Unescaped, the '_' in kept_a would match any character, keptXa too; here it becomes
    // kept\_a%.
    if (c == '_' || c == '%' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

namespace {

// Each trigger of the file named with `prefix`, name and text, to `visit`.
template <class Visit>
Status each_stored_trigger(Connection& conn, std::string_view prefix, Visit visit) {
  return query_each(
      conn, "SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger' AND name LIKE ?1 ESCAPE '\\'",
      [&](const Statement& st) -> Status {
        // Both views end with the next step, so a visitor that keeps them has to copy, as both
        // callers do.
        visit(st.text_view(0), st.text_view(1));
        return {};
      },
      literal_like_prefix(prefix));
}

}  // namespace

Result<bool> stored_triggers_are(Connection& conn, std::string_view prefix,
                                 const std::vector<StoredTrigger>& expected) {
  std::map<std::string, std::string, std::less<>> stored;
  if (auto r = each_stored_trigger(conn, prefix,
                                   [&](std::string_view name, std::string_view sql) { stored.emplace(name, sql); });
      !r)
    return fail(r.error());
  // Equal counts, then every expected trigger found with its text, leave no room for an extra one,
  // provided the expected names are distinct. The lookup minds letter case, though LIKE does not.
  if (stored.size() != expected.size()) return false;
  for (const auto& t : expected) {
    const auto it = stored.find(t.name);
    if (it == stored.end() || it->second != t.sql) return false;
  }
  return true;
}

Result<std::vector<std::string>> stored_trigger_names(Connection& conn, std::string_view prefix) {
  std::vector<std::string> names;
  if (auto r = each_stored_trigger(conn, prefix, [&](std::string_view name, std::string_view) { names.emplace_back(name); });
      !r)
    return fail(r.error());
  return names;
}

std::vector<std::string_view> listed_columns(std::string_view columns) {
  std::vector<std::string_view> listed;
  for (std::size_t from = 0; from < columns.size();) {
    auto to = columns.find(',', from);
    if (to == std::string_view::npos) to = columns.size();
    std::string_view column = columns.substr(from, to - from);
    while (column.starts_with(' ')) column.remove_prefix(1);
    while (column.ends_with(' ')) column.remove_suffix(1);
    if (!column.empty()) listed.push_back(column);
    // After the last column this lands past the end and stops the loop. "a, ,b" gives a and b.
    from = to + 1;
  }
  return listed;
}

// IS NOT compares NULL as a value, where <> would yield NULL and miss a change to or from it. "a,
// b" gives OLD.a IS NOT NEW.a OR OLD.b IS NOT NEW.b.
std::string any_column_changed(std::string_view columns) {
  std::string when;
  for (const auto column : listed_columns(columns))
    when += fmt::format("{0}OLD.{1} IS NOT NEW.{1}", when.empty() ? "" : " OR ", column);
  return when;
}

// For the name k, k_when inserts into k_due, which fires k and runs the body at once; only then
// does the DELETE empty the table. Each statement in `body` must bring its own semicolon, since
// END follows directly. Both trigger names begin with `name`, so a prefix search for it finds the
// pair.
GatedTrigger gated_trigger(std::string_view name, std::string_view event, std::string_view when,
                           const std::vector<GivenValue>& given, std::string_view body) {
  std::string due = fmt::format("{}_due", name);
  std::string columns;
  std::string values;
  for (const auto& g : given) {
    const std::string_view comma = columns.empty() ? "" : ", ";
    columns += fmt::format("{}{}", comma, g.column);
    values += fmt::format("{}{}", comma, g.value);
  }
  const std::string gate = fmt::format("{}_when", name);
  return GatedTrigger{
      .tables = fmt::format("CREATE TABLE IF NOT EXISTS {} ({});", due, columns),
      .table_names = {due},
      .triggers = {
          StoredTrigger{gate, fmt::format("CREATE TRIGGER {0} {1} WHEN {2} BEGIN INSERT INTO {3} ({4}) VALUES ({5}); "
                                          "DELETE FROM {3}; END",
                                          gate, event, when, due, columns, values)},
          StoredTrigger{std::string(name),
                        fmt::format("CREATE TRIGGER {} AFTER INSERT ON {} BEGIN {} END", name, due, body)},
      }};
}

}  // namespace velquorn::db
