#pragma once
// Reading every row of a query into records: the loop each list reader would otherwise repeat.
// A row that does not map fails the whole read, so a damaged row is never skipped silently.
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "db/statement.h"

namespace velquorn::db {

template <class Map>
auto read_all(Statement& st, Map map)
    -> Result<std::vector<typename decltype(map(st))::value_type>> {
  std::vector<typename decltype(map(st))::value_type> out;
  for (;;) {
    auto more = st.step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return out;
    auto item = map(st);
    if (!item) return fail(std::move(item.error()));
    out.push_back(std::move(*item));
  }
}

// Prepares `sql`, binds `args` to ?1, ?2, ... and maps every row.
template <class Map, class... A>
auto query_all(Connection& conn, std::string_view sql, Map map, const A&... args)
    -> Result<std::vector<typename decltype(map(std::declval<Statement&>()))::value_type>> {
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  return read_all(*st, map);
}

}  // namespace velquorn::db
