#pragma once
// Running one statement that returns no rows, with its values bound to ?1, ?2, ...; `insert` is
// the same for an INSERT whose new row id the caller keeps.
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "db/database.h"
#include "db/statement.h"

namespace velquorn::db {

template <class... A>
Status execute(Connection& conn, std::string_view sql, const A&... args) {
  auto st = conn.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  return st->run();
}

template <class... A>
Result<std::int64_t> insert(Connection& conn, std::string_view sql, const A&... args) {
  if (auto done = execute(conn, sql, args...); !done) return fail(std::move(done.error()));
  return conn.last_insert_rowid();
}

}  // namespace velquorn::db
