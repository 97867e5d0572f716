#pragma once
// Reading every row of a statement into records, for the lists that have no paging.
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "db/statement.h"

namespace velquorn::db {

// Prepares `sql`, binds `args` to ?1, ?2, ... and maps every row through `map` (a
// Result<T>), in the order SQLite returns them; the first failure, of a step or of a row that
// does not map, discards what was read.
template <class Map, class... A>
auto query_all(Connection& conn, std::string_view sql, Map map, const A&... args)
    -> Result<std::vector<typename decltype(map(std::declval<Statement&>()))::value_type>> {
  using T = typename decltype(map(std::declval<Statement&>()))::value_type;
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  std::vector<T> rows;
  while (true) {
    auto more = st->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return rows;
    auto row = map(*st);
    if (!row) return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

}  // namespace velquorn::db
