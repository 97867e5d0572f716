/*
 * Turns query results into text and compares that text with a file in the test data directory, so
 * that a changed figure shows as a changed line. rows_as_text makes the string and expect_recorded
 * takes it. Rows stay in the order the query gives them, so a steady recording needs SQL that
 * sorts.
 */
#include "support/recorded_rows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "support/test_paths.h"

namespace velquorn::test {

std::string rows_as_text(db::Database& db, std::string_view sql,
                         std::initializer_list<std::string_view> leave_out) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st) << sql;
  // A failed prepare gives an empty string and a failed step gives the rows read so far; both fail
  // the test.
  if (!st) return {};
  std::string out;
  for (;;) {
    auto more = st->step();
    EXPECT_TRUE(more) << sql;
    if (!more || !*more) return out;
    sqlite3_stmt* raw = st->raw();
    bool first = true;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const std::string_view name = sqlite3_column_name(raw, i);
      if (name == "created_at" || name == "updated_at" ||
          std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end())
        continue;
      out += first ? "" : " ";
      first = false;
      out += name;
      out += '=';
      switch (sqlite3_column_type(raw, i)) {
        case SQLITE_NULL: out += "NULL"; break;
        case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(raw, i)); break;
        // Seventeen significant digits tell any two doubles apart: 0.1 is written as
        // 0.10000000000000001.
        case SQLITE_FLOAT: out += fmt::format("{:.17g}", sqlite3_column_double(raw, i)); break;
        default: out += reinterpret_cast<const char*>(sqlite3_column_text(raw, i)); break;
      }
    }
    out += '\n';
  }
}

void expect_recorded(std::string_view name, const std::string& got) {
  const std::filesystem::path file = std::filesystem::path(test_data_dir()) / name;
  if (const char* record = std::getenv("VELQUORN_RECORD_ROWS"); record && std::string_view(record) == "1") {
    std::ofstream(file, std::ios::binary) << got;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  // ASSERT returns here, so a missing recording is never compared as empty text.
  ASSERT_TRUE(in) << "no recording " << file;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << "differs from " << file;
}

}  // namespace velquorn::test
