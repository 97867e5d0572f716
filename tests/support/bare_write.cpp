/*
 * Runs SQL on an existing database file through a separate SQLite handle, recording failures
 * without stopping the test.
 */
#include "support/bare_write.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace velquorn::test {

void write_behind_the_back(const std::filesystem::path& file, std::string_view sql) {
  sqlite3* bare = nullptr;
  // Without the create flag, a missing file is an error instead of a new empty database.
  const int opened = sqlite3_open_v2(file.string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
  EXPECT_EQ(opened, SQLITE_OK) << file;
  if (opened == SQLITE_OK) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(bare, std::string(sql).c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
  }
  // Closed even after a failed open, since SQLite may still have allocated a handle.
  sqlite3_close(bare);
}

}  // namespace velquorn::test
