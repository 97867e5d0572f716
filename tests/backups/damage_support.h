#pragma once
// Damage made on purpose in a closed company file, for the checks, the repair, the rebuild and
// the restore to find.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/setup.h"
#include "app/shared_state.h"
#include "common/file_io.h"
#include "support/schema_versions.h"

namespace velquorn::test {

// Starts the program on the company folder as the next start would, quietly, and puts back the
// list of the program's own data that the start sets.
inline void start_again_quietly(const std::filesystem::path& company, const std::filesystem::path& data_root) {
  const auto saved_own = file_io::own_data();
  {
    app::StateRegistry started;
    app::SetupOptions options;
    options.diagnostics = [](std::string_view) {};
    options.seed_defaults = nullptr;
    EXPECT_TRUE(app::setup_app_in(started, company, data_root, options));
  }
  file_io::set_own_data(saved_own);
}

// Runs SQL on the file through a connection of its own, as another program would.
inline void sql_on_file(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << " in " << sql;
  sqlite3_free(error);
  sqlite3_close_v2(conn);
}

// Overwrites, with bytes no page can begin with, the pages of the file that hold `marker`: the
// one page when `only_one` (failing the test when the marker is on more), else every one.
inline void overwrite_page_holding(const std::filesystem::path& file, std::string_view marker,
                                   std::size_t page_size, bool only_one = true) {
  std::string bytes = file_bytes(file);
  auto at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos) << marker;
  if (only_one) { ASSERT_EQ(bytes.find(marker, at + 1), std::string::npos) << marker << " is on two pages"; }
  for (; at != std::string::npos; at = bytes.find(marker, at + 1)) {
    const std::size_t page = at / page_size;
    ASSERT_GT(page, 0u) << "the schema page";
    for (std::size_t i = page * page_size; i < (page + 1) * page_size; ++i) bytes[i] = '\xA5';
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace velquorn::test
