#include "db/books_stamp.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

std::atomic<std::int64_t> next_mark{1};

Result<std::int64_t> int_of(Connection& c, std::string_view sql) {
  auto v = query_int64(c, sql);
  if (!v) return fail(v.error());
  return v->value_or(0);
}

// The rows each connection handle wrote that leave the books as they were. Kept in memory: a
// read must write nothing. A handle made again has a mark of its own, so what a closed one left
// here never makes its stamps equal to an earlier one's. Never destroyed: a build's thread may
// still write here while the program's statics go at its end.
struct LeftOut {
  std::mutex mutex;
  std::unordered_map<const sqlite3*, std::int64_t> rows;
};
LeftOut& left_out() {
  static auto* kept = new LeftOut;
  return *kept;
}

std::int64_t rows_left_out(Connection& conn) {
  LeftOut& l = left_out();
  std::lock_guard g(l.mutex);
  const auto at = l.rows.find(conn.raw());
  return at == l.rows.end() ? 0 : at->second;
}

}  // namespace

void leave_out_of_books_stamp(Connection& conn, std::int64_t rows) {
  LeftOut& l = left_out();
  std::lock_guard g(l.mutex);
  l.rows[conn.raw()] += rows;
}

Result<BooksStamp> books_stamp(Connection& conn) {
  auto mark = int_of(conn, "PRAGMA temp.user_version");
  if (!mark) return fail(mark.error());
  if (*mark == 0) {
    // A pragma takes no bound value; the number is the program's own.
    *mark = next_mark.fetch_add(1);
    if (auto set = conn.exec(fmt::format("PRAGMA temp.user_version = {}", *mark)); !set) return fail(set.error());
  }
  auto changes = int_of(conn, "SELECT total_changes()");
  if (!changes) return fail(changes.error());
  auto data_version = int_of(conn, "PRAGMA data_version");
  if (!data_version) return fail(data_version.error());
  return BooksStamp{*mark, *changes - rows_left_out(conn), *data_version};
}

}  // namespace velquorn::db
