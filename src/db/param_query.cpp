/*
 * Builds SQL text and its values side by side, so that the nth value answers to ?n. Filters go in
 * through add, paging follows them, and read_page_rows may then wrap the whole. bind hands the
 * values over in that same order.
 */
#include "db/param_query.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace velquorn::db {

ParamQuery& ParamQuery::add(std::string_view fragment, Value value) {
  params.push_back(std::move(value));
  // The value is already pushed, so size() is its number: after two others, "a = ? OR b = ?"
  // becomes "a = ?3 OR b = ?3".
  const std::string number = fmt::format("?{}", params.size());
  for (const char ch : fragment) {
    if (ch == '?')
      sql += number;
    else
      sql += ch;
  }
  return *this;
}

ParamQuery& ParamQuery::paging(std::optional<std::int32_t> page,
                               std::optional<std::int32_t> per_page) {
  if (!page && !per_page) return *this;
  // SQLite reads a negative LIMIT as no limit, hence the floor of 1; page 3 of 20 rows skips 40.
  const std::int64_t limit = per_page ? std::max<std::int64_t>(*per_page, 1) : 50;
  // Computed wide: a far-off page number must give an empty page, not an overflowed offset.
  const std::int64_t offset =
      (page && *page >= 2) ? (static_cast<std::int64_t>(*page) - 1) * limit : 0;
  add(" LIMIT ?", limit);
  return add(" OFFSET ?", offset);
}

ParamQuery& ParamQuery::read_page_rows(std::string_view rows) {
  // The old text goes in whole, so its parameters keep their numbers.
  sql = fmt::format("WITH page AS MATERIALIZED ({}) {}", sql, rows);
  return *this;
}

void ParamQuery::bind(Statement& st) const {
  int index = 0;
  for (const auto& v : params) std::visit([&](const auto& x) { st.bind(++index, x); }, v);
}

Status execute(Connection& conn, const ParamQuery& q) {
  auto st = conn.prepare(q.sql);
  if (!st) return fail(std::move(st.error()));
  q.bind(*st);
  return st->run();
}

std::string build_order_by_clause(const std::optional<std::string>& sort_by,
                                  const std::optional<std::string>& sort_dir,
                                  std::span<const SortKey> table, std::string_view default_order,
                                  std::string_view tie_break) {
  if (sort_by) {
    for (const auto& k : table) {
      if (k.key != *sort_by) continue;
      bool asc = false;
      // Only three-letter words are compared: "ASC" ascends, "ascending" descends.
      if (sort_dir && sort_dir->size() == 3) {
        std::string d = *sort_dir;
        for (auto& ch : d) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        asc = d == "asc";
      }
      const std::string_view dir = asc ? "ASC" : "DESC";
      // One direction for both parts lets an index over them be read forwards or backwards.
      return fmt::format(" ORDER BY {} {}, {} {}", k.expression, dir,
                         k.tie.empty() ? tie_break : k.tie, dir);
    }
  }
  return fmt::format(" ORDER BY {}", default_order);
}

}  // namespace velquorn::db
