// Telling an accountant's copy from the business's books by its marker row, as every new entry
// and every edit asks: with and without the row, without the table, and with a table or row that
// another connection wrote after this one had read the schema.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>

#include "db/database.h"
#include "services/accountant_copy/accountant_changes_service.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

// A statement on a bare connection of its own to the file, as another program writes it.
void bare(const std::filesystem::path& file, const char* sql) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &conn), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(conn);
}

void own(db::Database& db, const char* sql) {
  auto c = db.lock();
  ASSERT_TRUE(c.exec(sql)) << sql;
}

constexpr const char* kMarker =
    "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
    "VALUES (1, 'Ann''s Shop', '2025-03-01 10:15', '1.0')";
constexpr const char* kTableAgain =
    "CREATE TABLE accountant_copy (id INTEGER PRIMARY KEY CHECK (id = 1), company_name TEXT NOT NULL, "
    "exported_at TEXT NOT NULL, app_version TEXT NOT NULL, copy_id TEXT)";

struct Case {
  const char* name;
  std::function<void(db::Database&, const std::filesystem::path&)> make;
  std::optional<std::string> marker;
};

TEST(AccountantCopyMarker, IsReadFromTheRowWhereverTheTableAndRowCameFrom) {
  const Case cases[] = {
      {"the business's own books", [](db::Database&, const std::filesystem::path&) {}, std::nullopt},
      {"a marked copy", [](db::Database& db, const std::filesystem::path&) { own(db, kMarker); },
       "Ann's Shop, exported 2025-03-01 10:15"},
      {"a file without the table",
       [](db::Database& db, const std::filesystem::path&) { own(db, "DROP TABLE accountant_copy"); }, std::nullopt},
      {"the table without its row, then the row by another connection",
       [](db::Database&, const std::filesystem::path& file) { bare(file, kMarker); },
       "Ann's Shop, exported 2025-03-01 10:15"},
      {"the table dropped by another connection",
       [](db::Database&, const std::filesystem::path& file) { bare(file, "DROP TABLE accountant_copy"); },
       std::nullopt},
      {"the table made again and marked by another connection after this one saw it gone",
       [](db::Database& db, const std::filesystem::path& file) {
         own(db, "DROP TABLE accountant_copy");
         {
           auto c = db.lock();
           EXPECT_EQ(accountant_changes_service::read_accountant_copy_marker(c), std::nullopt);
         }
         bare(file, kTableAgain);
         bare(file, kMarker);
       },
       "Ann's Shop, exported 2025-03-01 10:15"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    auto db = fresh_company(dir.path());
    ASSERT_TRUE(db);
    {
      // The connection has read the schema and the marker before the change.
      auto c = db->lock();
      EXPECT_EQ(accountant_changes_service::read_accountant_copy_marker(c), std::nullopt);
    }
    k.make(*db, db->path());
    EXPECT_EQ(accountant_changes_service::detect_accountant_copy(*db), k.marker);
    // Asked again, inside a write as a new entry asks it.
    auto c = db->lock();
    ASSERT_TRUE(c.exec("BEGIN"));
    EXPECT_EQ(accountant_changes_service::read_accountant_copy_marker(c), k.marker);
    ASSERT_TRUE(c.exec("ROLLBACK"));
  }
}

}  // namespace
}  // namespace velquorn::test
