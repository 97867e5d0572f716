#pragma once
// Helpers for the row-mapping tests: run SQL on the test company, read one row through a real
// query and a mapping, and shadow a table with an unconstrained copy so a row can hold what the
// schema would refuse (a NULL in a NOT NULL column, a value of the wrong type).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "db/database.h"
#include "support/command_call.h"
#include "support/company_fixture.h"

namespace velquorn::test {

inline void exec(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  auto r = c.exec(sql);
  ASSERT_TRUE(r) << r.error().message << "\n" << sql;
}

inline std::int64_t scalar_int(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st) << (st ? "" : st.error().message);
  if (!st) return -1;
  auto row = st->step();
  EXPECT_TRUE(row && *row) << sql;
  if (!row || !*row) return -1;
  return st->get_int64(0).value_or(-1);
}

// Prepares `sql`, binds the arguments, steps to the first row (which must exist) and maps it.
template <class Map, class... A>
auto map_first(db::Database& db, std::string_view sql, Map map, const A&... args)
    -> decltype(map(std::declval<const db::Statement&>())) {
  using R = decltype(map(std::declval<const db::Statement&>()));
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) return R(std::unexpected(st.error()));
  st->bind_all(args...);
  auto row = st->step();
  if (!row) return R(std::unexpected(row.error()));
  if (!*row) return R(std::unexpected(AppError::not_found("no row")));
  return map(*st);
}

// Replaces `table` for unqualified names with a TEMP copy of its rows that has no constraints.
inline void shadow_table(db::Database& db, std::string_view table) {
  exec(db, "CREATE TEMP TABLE " + std::string(table) + " AS SELECT * FROM main." +
               std::string(table));
}

}  // namespace velquorn::test
