#pragma once
// Reading many rows. There are two ways and only two: collect every row into records
// (`read_all`, `query_all`), or hand each row to a visitor that keeps what it needs (`each_row`),
// for the reads that fold rows into sums or maps and never hold the list. Either way the first
// failure, of a step or of a row, ends the read and is what the caller gets: a list is never
// returned short, and a visit never reports success over rows it did not see. A visitor that has
// what it came for (a window filled, a list at its size) may say so and end the walk early: it
// returns a Result<Walk> instead of a Status, and the rows after are never read.
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "db/statement.h"

namespace velquorn::db {

// Steps the statement to its end and maps every row through `map` (a Result<T>), in the order
// SQLite returns them; the first failure discards what was read.
template <class Map>
auto read_all(Statement& st, Map map) -> Result<std::vector<typename decltype(map(st))::value_type>> {
  using T = typename decltype(map(st))::value_type;
  std::vector<T> rows;
  while (true) {
    auto more = st.step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return rows;
    auto row = map(st);
    if (!row) return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// Prepares `sql`, binds `args` to ?1, ?2, ... and reads every row through `map`.
template <class Map, class... A>
auto query_all(Connection& conn, std::string_view sql, Map map, const A&... args)
    -> Result<std::vector<typename decltype(map(std::declval<Statement&>()))::value_type>> {
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  return read_all(*st, map);
}

// What a visitor says after a row: read on, or stop here.
enum class Walk { on, stop };

// Steps the statement to its end, handing each row to `visit`, which returns a Status, or a
// Result<Walk> to be able to stop early; the first failure, of a step or of the visitor, ends the
// walk and is returned.
template <class Visit>
Status each_row(Statement& st, Visit visit) {
  while (true) {
    auto more = st.step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return {};
    if constexpr (std::is_same_v<decltype(visit(st)), Result<Walk>>) {
      auto r = visit(st);
      if (!r) return fail(std::move(r.error()));
      if (*r == Walk::stop) return {};
    } else {
      if (auto r = visit(st); !r) return r;
    }
  }
}

// A read its caller walks: prepared, with `args` bound to ?1, ?2, ..., and not yet stepped, so
// that its columns can be looked at first (a table written whole, a record read by column name)
// before its rows go through each_row or read_all.
template <class... A>
Result<Statement> open_cursor(Connection& conn, std::string_view sql, const A&... args) {
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  return st;
}

// Prepares `sql`, binds `args` to ?1, ?2, ... and hands every row to `visit`, as each_row does.
template <class Visit, class... A>
Status query_each(Connection& conn, std::string_view sql, Visit visit, const A&... args) {
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  return each_row(*st, visit);
}

}  // namespace velquorn::db
