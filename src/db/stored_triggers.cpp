#include "db/stored_triggers.h"

#include <map>
#include <string>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"

namespace velquorn::db {

Result<bool> stored_triggers_are(Connection& conn, std::string_view prefix,
                                 const std::vector<StoredTrigger>& expected) {
  // LIKE, as SQLite's names, ignores the case of ASCII letters; its '_' and '%' are taken
  // literally here.
  std::string pattern;
  for (const char c : prefix) {
    if (c == '_' || c == '%' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  std::map<std::string, std::string, std::less<>> stored;
  if (auto r = query_each(
          conn,
          "SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger' AND name LIKE ?1 ESCAPE '\\'",
          [&](const Statement& st) -> Status {
            stored.emplace(st.text_view(0), st.text_view(1));
            return {};
          },
          pattern);
      !r)
    return fail(r.error());
  if (stored.size() != expected.size()) return false;
  for (const auto& t : expected) {
    const auto it = stored.find(t.name);
    if (it == stored.end() || it->second != t.sql) return false;
  }
  return true;
}

std::string any_column_changed(std::string_view columns) {
  std::string when;
  for (std::size_t from = 0; from < columns.size();) {
    auto to = columns.find(',', from);
    if (to == std::string_view::npos) to = columns.size();
    std::string_view column = columns.substr(from, to - from);
    while (column.starts_with(' ')) column.remove_prefix(1);
    when += fmt::format("{0}OLD.{1} IS NOT NEW.{1}", when.empty() ? "" : " OR ", column);
    from = to + 1;
  }
  return when;
}

}  // namespace velquorn::db
