#pragma once
// Shared pieces of the company tests: an installation on disk (data root, registry, company
// folders) whose active company is open as the `db` state, the company and settings commands in
// a table, and small SQL helpers.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "app_startup/startup_test_support.h"
#include "commands/company/company_commands.h"
#include "commands/company/settings_commands.h"
#include "commands/sales_tax/tax_rate_commands.h"
#include "common/clock.h"
#include "platform/restart.h"
#include "services/company/company_registry_service.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {


// The first column of the first row as text ("NULL" for NULL, "" when there is no row).
inline std::string sql_value(db::Database& db, std::string_view query) {
  auto c = db.lock();
  auto st = c.prepare(query);
  EXPECT_TRUE(st) << (st ? "" : st.error().message);
  if (!st) return "";
  auto row = st->step();
  EXPECT_TRUE(row);
  if (!row || !*row) return "";
  if (st->is_null(0)) return "NULL";
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st->raw(), 0));
  return text ? text : "";
}

inline std::int64_t sql_count(db::Database& db, std::string_view query) {
  return std::stoll(sql_value(db, query));
}

// Makes the open company an accountant's copy of "Acme Books".
inline void mark_as_accountant_copy(db::Database& db) {
  sql(db,
      "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
      "VALUES (1, 'Acme Books', '2025-03-01 10:15', '2.2.3')");
}
inline constexpr std::string_view kCopyRefusal =
    "Business rule violation: This is an accountant's copy of Acme Books, exported "
    "2025-03-01 10:15. It can be reviewed but not changed \u2014 changes belong in the "
    "business's own books.";

// Every file below a folder, as paths relative to it.
inline std::vector<std::string> files_below(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    out.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

// The commands of the two families on one company database, without an installation around it.
class SettingsCommandsTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    states.manage(shared_db_view());
    register_settings_commands(table);
    register_tax_rate_commands(table);
    table.freeze();
  }

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }

  app::StateRegistry states;
  app::CommandTable table;
};

}  // namespace velquorn::test
