#pragma once
// The version the database keeps on a row that other users may have open, raised by a trigger on
// each change of the row. A write that answers the record it saved answers this one, not the
// version it was sent: the editor's next change is made from that answer.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/error.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

// `table` is one of the program's own table names (it reaches SQL text), never outside text.
inline Result<std::int64_t> stored_row_version(Connection& c, std::string_view table, std::int64_t id) {
  return one_row(query_int64(c, fmt::format("SELECT row_version FROM \"{}\" WHERE id = ?1", table), id));
}

}  // namespace velquorn::db
