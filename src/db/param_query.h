#pragma once
// A statement assembled from optional conditions (list filters): each value a condition brings
// is bound to the next numbered parameter, so the text never carries an outside value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/statement.h"

namespace velquorn::db {

struct ParamQuery {
  using Value = std::variant<std::string, std::int64_t, double>;

  std::string sql;
  std::vector<Value> params;  // ?1, ?2, ... in order

  // Appends `fragment`, in which every "?" stands for one new parameter holding `value` (a search
  // over several columns names the same parameter in each).
  ParamQuery& add(std::string_view fragment, Value value);
  // A list page, bound like every other value so that all pages share one prepared statement:
  // nothing when neither is given (every row comes back); otherwise " LIMIT ? OFFSET ?" with
  // per_page raised to at least 1 (50 when absent) and (page - 1) * per_page skipped for a page
  // of 2 or more, else none.
  ParamQuery& paging(std::optional<std::int32_t> page, std::optional<std::int32_t> per_page);
  // For a list whose pages go deep. This query selects only the ids of one page (its filters,
  // order and paging), which an index can answer without reading a row; it becomes the `page`
  // that `rows` reads the page's rows from ("SELECT ... WHERE x.id IN (SELECT id FROM page)
  // ORDER BY ...", the same order). An offset then walks index entries alone instead of reading
  // and joining every row it skips.
  ParamQuery& read_page_rows(std::string_view rows);
  // Binds the parameters, in order, to a statement prepared from `sql`.
  void bind(Statement& st) const;
};

// The query prepared and bound and not yet stepped, as db::open_cursor does for a fixed text.
inline Result<Statement> open_cursor(Connection& conn, const ParamQuery& q) {
  auto st = conn.prepare(q.sql);
  if (!st) return fail(std::move(st.error()));
  q.bind(*st);
  return st;
}

// Prepares the query's text, binds its parameters and reads every row through `map`, as
// db::query_all does for a fixed text.
template <class Map>
auto query_all(Connection& conn, const ParamQuery& q, Map map)
    -> Result<std::vector<typename decltype(map(std::declval<Statement&>()))::value_type>> {
  auto st = conn.prepare(q.sql);
  if (!st) return fail(std::move(st.error()));
  q.bind(*st);
  return read_all(*st, map);
}

// The same handing every row to `visit`, as db::query_each does for a fixed text.
template <class Visit>
Status query_each(Connection& conn, const ParamQuery& q, Visit visit) {
  auto st = conn.prepare(q.sql);
  if (!st) return fail(std::move(st.error()));
  q.bind(*st);
  return each_row(*st, visit);
}

// The same for a query that yields at most one row (an aggregate), as db::query_one does.
template <class Map>
auto query_one(Connection& conn, const ParamQuery& q, Map map)
    -> Result<std::optional<typename decltype(map(std::declval<Statement&>()))::value_type>> {
  auto st = conn.prepare(q.sql);
  if (!st) return fail(std::move(st.error()));
  q.bind(*st);
  return read_one(*st, map);
}

// Prepares the query's text, binds its parameters and runs it to its end, as db::execute does for
// a fixed text: a write whose values are a list (many rows in one INSERT).
Status execute(Connection& conn, const ParamQuery& q);

// A list's sort order chosen by the page. The page names a key; the expressions come only from the
// caller's fixed table, so no text from outside ever reaches the statement. The key's expression
// in the asked direction ("asc" in any case, else descending), then its own tie-breaker (or the
// table's) in the same direction: " ORDER BY {expression} {dir}, {tie} {dir}"; an absent or
// unknown key gives " ORDER BY {default_order}".
struct SortKey {
  std::string_view key;
  std::string_view expression;
  std::string_view tie = {};
};
std::string build_order_by_clause(const std::optional<std::string>& sort_by,
                                  const std::optional<std::string>& sort_dir,
                                  std::span<const SortKey> table, std::string_view default_order,
                                  std::string_view tie_break);

}  // namespace velquorn::db
