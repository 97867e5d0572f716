#pragma once
// Reading one row. A read of one record has three outcomes that callers must keep apart: the
// row, no row, and a failure. "No row" is the only one that may become NotFound; a failed step or
// a row that does not map stays the database error it is, so a broken file never reads as a
// missing record.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/statement.h"

namespace velquorn::db {

// Ids as one JSON array text, bound as one parameter and read back with
// "IN (SELECT value FROM json_each(?N))": one statement for any number of ids, no SQL text built
// from values.
inline std::string id_list(std::span<const std::int64_t> ids) {
  std::string list = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) list += ',';
    list += std::to_string(ids[i]);
  }
  list += ']';
  return list;
}

// Steps once and maps the row, if any. `map(st)` returns a Result<T>.
template <class Map>
auto read_one(Statement& st, Map map)
    -> Result<std::optional<typename decltype(map(st))::value_type>> {
  using T = typename decltype(map(st))::value_type;
  auto more = st.step();
  if (!more) return fail(std::move(more.error()));
  if (!*more) return std::optional<T>{};
  auto item = map(st);
  if (!item) return fail(std::move(item.error()));
  return std::optional<T>(std::move(*item));
}

// Prepares `sql`, binds `args` to ?1, ?2, ... and reads at most one row through `map`.
template <class Map, class... A>
auto query_one(Connection& conn, std::string_view sql, Map map, const A&... args)
    -> Result<std::optional<typename decltype(map(std::declval<Statement&>()))::value_type>> {
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  return read_one(*st, map);
}

// The first column of the one row as an integer (COUNT(*), an id).
template <class... A>
Result<std::optional<std::int64_t>> query_int64(Connection& conn, std::string_view sql,
                                                const A&... args) {
  return query_one(conn, sql, [](const Statement& st) { return st.get_int64(0); }, args...);
}

// The row of a one-row read, or `missing` when there was none; failures pass through.
template <class T>
Result<T> found_or(Result<std::optional<T>> r, AppError missing) {
  if (!r) return fail(std::move(r.error()));
  if (!*r) return fail(std::move(missing));
  return std::move(**r);
}

// For a query that always yields a row (an aggregate, the settings row) or names a record the
// caller could not name itself. Should the row be missing after all, the page is told so in plain
// words; a read of a record the user names goes through found_or with the record's own name.
inline constexpr std::string_view kNoSuchRecord = "That record does not exist (it may have been deleted).";
template <class T>
Result<T> one_row(Result<std::optional<T>> r) {
  return found_or(std::move(r), AppError::not_found(std::string(kNoSuchRecord)));
}

}  // namespace velquorn::db
