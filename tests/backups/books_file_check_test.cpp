// The check a file from outside passes before it may become a company's books, on files changed
// behind the program's back: at every age of the schema it is judged against what that version
// made, and an infinite number anywhere in its rows is named by table and column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backups/damage_support.h"
#include "db/books_check.h"
#include "db/database.h"
#include "db/migrator.h"
#include "services/backup/backup_files.h"
#include "services/backup/books_file_check.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn {
namespace books_file_check_test {

namespace fs = std::filesystem;
using backup::BooksFileFault;

struct Expected {
  std::optional<BooksFileFault> fault;  // none: the file passes
  std::string detail;
};

std::string describe(const std::optional<backup::BooksFileRefusal>& r) {
  if (!r) return "passes";
  return "refused (" + std::to_string(static_cast<int>(r->fault)) + "): " + r->detail;
}

void expect_judged(const fs::path& file, const Expected& expected, const std::string& what) {
  const auto got = backup::check_books_file(file);
  ASSERT_EQ(got.has_value(), expected.fault.has_value()) << what << ": " << describe(got);
  if (!got) return;
  EXPECT_EQ(got->fault, *expected.fault) << what << ": " << describe(got);
  EXPECT_EQ(got->detail, expected.detail) << what;
}

std::set<std::string> table_names(const fs::path& file) {
  auto db = db::Database::open_reader(file.string());
  EXPECT_TRUE(db.has_value());
  std::set<std::string> out;
  if (!db) return out;
  for (const auto& row : test::query_rows(**db, "SELECT name FROM sqlite_master WHERE type = 'table'"))
    out.insert(row[0]);
  return out;
}

// A sound company file at `file`, written whole from a new company under `dir` that `sql` (if
// any) has filled.
bool sound_file(const fs::path& dir, const fs::path& file, const std::string& sql) {
  fs::create_directories(dir / "c");
  auto db = test::fresh_company(dir / "c");
  if (!db) return false;
  if (!sql.empty()) test::exec_sql(*db, sql);
  return backup::vacuum_into(*db, file).has_value();
}

// `pristine` copied afresh to `dir`/judged.db and changed by `sql` (if any): the file a case judges.
fs::path changed_copy(const fs::path& pristine, const fs::path& dir, const std::string& sql) {
  const fs::path file = dir / "judged.db";
  backup::remove_with_companions(file);
  fs::copy_file(pristine, file);
  if (!sql.empty()) test::sql_on_file(file, sql);
  return file;
}

// A file of an older version holds what that version made, not what this one makes: a table
// added later is as foreign in it as one no version makes, and one that version made must be
// there.
TEST(BooksFileCheck, AFileOfAnOlderVersionIsJudgedByWhatItsVersionMade) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "latest");
  auto latest = test::fresh_company(dir.path() / "latest");
  ASSERT_TRUE(latest);
  const auto latest_tables = test::query_rows(
      *latest, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
               "AND name NOT LIKE 'perf\\_%' ESCAPE '\\' ORDER BY name");
  for (const int version : {1, 45, 118, db::schema_version() - 1}) {
    const fs::path pristine = dir.path() / ("version-" + std::to_string(version) + ".db");
    test::copy_file_at_version(version, pristine);
    const auto has = table_names(pristine);
    ASSERT_TRUE(has.contains("customers")) << version;
    struct Case {
      std::string what, sql;
      Expected expected;
    };
    std::vector<Case> cases = {
        {"as the steps left it", "", {}},
        {"a trigger of no version", "CREATE TRIGGER tidy AFTER INSERT ON customers BEGIN DELETE FROM customers; END",
         {BooksFileFault::foreign_object, "trigger tidy"}},
        {"a table of its version dropped", "DROP TABLE customers", {BooksFileFault::missing_table, "customers"}},
    };
    for (const auto& t : latest_tables)
      if (!has.contains(t[0])) {
        cases.push_back({"a table of a later version", t[1], {BooksFileFault::foreign_object, "table " + t[0]}});
        break;
      }
    if (version < 100) {
      EXPECT_EQ(cases.size(), 4u) << "version " << version << " lacks no later table";
    }
    for (const auto& c : cases) {
      const fs::path file = changed_copy(pristine, dir.path(), c.sql);
      expect_judged(file, c.expected, "version " + std::to_string(version) + ", " + c.what);
    }
  }
}

// Wherever an infinite number lies, the first table by name and in it the first column holding
// one is named; the largest finite number and the text "Inf" are no infinite number.
TEST(BooksFileCheck, AnInfiniteNumberIsNamedByTableAndColumn) {
  test::TempDir dir;
  const fs::path pristine = dir.path() / "company.db";
  ASSERT_TRUE(sound_file(dir.path(), pristine,
                         "INSERT INTO customers (company_name) VALUES ('Acme'), ('Globex');"
                         "INSERT INTO vendors (company_name) VALUES ('Initech')"));
  // The last column of the widest table that keeps a number as one (a column of text affinity
  // turns it into text) and names no other row (the foreign-key check would find it first).
  std::string last_number_column;
  {
    auto db = db::Database::open_reader(pristine.string());
    ASSERT_TRUE(db);
    last_number_column = test::query_text(**db, "SELECT name FROM pragma_table_info('employees') WHERE type IN "
                                                "('REAL', 'INTEGER', 'NUMERIC') AND pk = 0 AND name NOT IN (SELECT \"from\" FROM "
                                                "pragma_foreign_key_list('employees')) ORDER BY cid DESC LIMIT 1")
                             .value_or("");
  }
  ASSERT_FALSE(last_number_column.empty());
  struct Case {
    std::string what, sql;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"none", "", {}},
      {"the largest finite number", "UPDATE customers SET credit_limit = 1.7976931348623157e308", {}},
      {"the text Inf", "UPDATE customers SET notes = 'Inf'", {}},
      {"an infinite number in a column of real affinity", "UPDATE customers SET credit_limit = 9e999 WHERE "
       "company_name = 'Globex'", {BooksFileFault::non_finite, "customers.credit_limit"}},
      {"a negative one", "UPDATE customers SET credit_limit = -9e999", {BooksFileFault::non_finite,
                                                                         "customers.credit_limit"}},
      {"one in a column of integer affinity", "UPDATE customers SET payment_terms = 9e999",
       {BooksFileFault::non_finite, "customers.payment_terms"}},
      {"two columns of a row: the first by the table's order",
       "UPDATE customers SET tax_exempt = 9e999, payment_terms = -9e999",
       {BooksFileFault::non_finite, "customers.payment_terms"}},
      {"two tables: the first by name", "UPDATE vendors SET is_active = 9e999; UPDATE customers SET is_active = 9e999",
       {BooksFileFault::non_finite, "customers.is_active"}},
      {"the last column of the widest table",
       "INSERT INTO employees (first_name, last_name, pay_rate) VALUES ('Ada', 'Lovelace', 20); UPDATE employees "
       "SET \"" + last_number_column + "\" = 9e999",
       {BooksFileFault::non_finite, "employees." + last_number_column}},
  };
  for (const auto& c : cases) {
    const fs::path file = changed_copy(pristine, dir.path(), c.sql);
    expect_judged(file, c.expected, c.what);
  }
}

// A header naming a format SQLite does not write: SQLite reads such a file read-only, so a check
// that only reads would pass it, and the company made of it could not be written.
TEST(BooksFileCheck, AHeaderNamingAFormatSqliteDoesNotWriteIsDamage) {
  test::TempDir dir;
  const fs::path pristine = dir.path() / "company.db";
  ASSERT_TRUE(sound_file(dir.path(), pristine, ""));
  struct Case {
    std::string what;
    int at;
    unsigned char format;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"a rollback journal's write format", 18, 1, {}},
      {"a write-ahead log's write format", 18, 2, {}},
      {"a write format SQLite does not know", 18, 3, {BooksFileFault::damaged, "the file's header names write format 3"}},
      {"another, as a fuzzed byte left it", 18, 0x58,
       {BooksFileFault::damaged, "the file's header names write format 88"}},
  };
  for (const auto& c : cases) {
    const fs::path file = changed_copy(pristine, dir.path(), "");
    {
      std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(c.at);
      out.put(static_cast<char>(c.format));
    }
    expect_judged(file, c.expected, c.what);
    // What passes opens as the company's books and takes a write.
    if (!c.expected.fault) {
      auto opened = db::Database::open(file);
      ASSERT_TRUE(opened) << c.what << ": " << opened.error().message;
      test::exec_sql(**opened, "INSERT INTO customers (company_name) VALUES ('After')");
    }
  }
}

// The derived objects a company gains: those the opening makes pass at any version, since the
// opening makes them again; one a schema step makes is foreign before that step's version. A
// company of this version whose file said an older one passed, and then could not open: the
// migration ran the step that makes the register's payees again over the table already there.
TEST(BooksFileCheck, ADerivedObjectAStepMakesIsForeignBeforeItsStep) {
  test::TempDir dir;
  const fs::path company = dir.path() / "company.db";
  ASSERT_TRUE(sound_file(dir.path(), company, "INSERT INTO customers (company_name) VALUES ('Acme')"));
  const int latest = db::schema_version();
  for (const int said : {latest - 2, latest - 1}) {
    const fs::path file = changed_copy(company, dir.path(), "PRAGMA user_version = " + std::to_string(said));
    const auto got = backup::check_books_file(file);
    ASSERT_TRUE(got) << "a company of this version saying " << said << " passed";
    EXPECT_EQ(got->fault, BooksFileFault::foreign_object) << describe(got);
    EXPECT_TRUE(got->detail.find(" perf_") != std::string::npos) << describe(got);
  }
  // The file of the version before the last step really opens, so saying it is no fault of the
  // version alone. The derived index the opening makes, in this version's text, added to it.
  const fs::path older = dir.path() / "older.db";
  test::copy_file_at_version(latest - 1, older);
  const fs::path made = dir.path() / "made";
  fs::create_directories(made);
  auto opened_latest = test::fresh_company(made);
  ASSERT_TRUE(opened_latest);
  const auto indexes = test::query_rows(
      *opened_latest, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND name LIKE 'perf\\_%' ESCAPE '\\' "
                      "AND tbl_name = 'bills' AND sql IS NOT NULL ORDER BY name");
  ASSERT_FALSE(indexes.empty());
  test::sql_on_file(older, indexes.front()[1]);
  expect_judged(older, {}, "an older file with the opening's " + indexes.front()[0]);
  auto opened = db::Database::open(older);
  ASSERT_TRUE(opened) << opened.error().message;
}

// A row that breaks its table's CHECK is damage, whichever table holds it: SQLite's integrity
// check looks at those only on a connection that could write, and a counters' row whose id says
// it is the one row, changed behind the program's back, passed, after which the company made of
// it failed the integrity check at its first opening.
TEST(BooksFileCheck, ARowBreakingItsTablesCheckIsDamage) {
  test::TempDir dir;
  const fs::path pristine = dir.path() / "company.db";
  ASSERT_TRUE(sound_file(dir.path(), pristine, "INSERT INTO customers (company_name) VALUES ('Acme')"));
  struct Case {
    std::string what, sql;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"a second settings row", "INSERT INTO company_settings (id, company_name) VALUES (2, 'Second')",
       {BooksFileFault::damaged, "CHECK constraint failed in company_settings"}},
      {"the payees' counters under another id", "UPDATE perf_register_payee_writes SET id = 53",
       {BooksFileFault::damaged, "CHECK constraint failed in perf_register_payee_writes"}},
  };
  for (const auto& c : cases) {
    const fs::path file = changed_copy(pristine, dir.path(), "PRAGMA ignore_check_constraints = 1; " + c.sql);
    const auto before = test::file_bytes(file);
    expect_judged(file, c.expected, c.what);
    EXPECT_EQ(test::file_bytes(file), before) << c.what << ": the check wrote to the file";
  }
}

// SQLite's own tables pass only in the text SQLite makes them with: the counters' table with its
// columns renamed behind SQLite's back passed the integrity check, and the company restored from
// it then refused every customer added.
TEST(BooksFileCheck, SqlitesOwnTablesPassOnlyAsSqliteMakesThem) {
  test::TempDir dir;
  const fs::path pristine = dir.path() / "company.db";
  ASSERT_TRUE(sound_file(dir.path(), pristine, "INSERT INTO customers (company_name) VALUES ('Acme')"));
  test::sql_on_file(pristine, "ANALYZE");
  struct Case {
    std::string what, sql;
    Expected expected;
  };
  const auto retext = [](const std::string& name, const std::string& sql) {
    return "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = '" + sql + "' WHERE name = '" + name + "'";
  };
  const std::vector<Case> cases = {
      {"as SQLite made them", "", {}},
      {"the counters' columns renamed", retext("sqlite_sequence", "CREATE TABLE sqlite_sequence(seq)"),
       {BooksFileFault::foreign_object, "table sqlite_sequence"}},
      {"the statistics with a column more", retext("sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat,more)"),
       {BooksFileFault::foreign_object, "table sqlite_stat1"}},
  };
  for (const auto& c : cases) {
    const fs::path file = changed_copy(pristine, dir.path(), c.sql);
    expect_judged(file, c.expected, c.what);
    if (!c.expected.fault) {
      auto opened = db::Database::open(file);
      ASSERT_TRUE(opened) << c.what << ": " << opened.error().message;
      test::exec_sql(**opened, "INSERT INTO customers (company_name) VALUES ('After')");
    }
  }
}

// A backup an earlier build of the program wrote holds that build's derived objects: its stored
// triggers, indexes and kept tables in their text then, and ones this build no longer makes. The
// check knows only this build's; those dropped first, the backup passes, opens, and the opening
// makes each again, its kept tables right. Step-made objects and foreign ones are kept for the
// check to judge.
TEST(BooksFileCheck, AnEarlierBuildsDerivedObjectsAreMadeAgainNotRefused) {
  test::TempDir dir;
  const fs::path company = dir.path() / "company.db";
  ASSERT_TRUE(sound_file(dir.path(), company,
                         "INSERT INTO customers (company_name) VALUES ('Acme');"
                         "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
                         "VALUES ('J-1', '2024-03-04', 'Seed', 1);"
                         "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
                         "SELECT (SELECT max(id) FROM journal_entries), id, 125.5, 0 FROM accounts "
                         "WHERE account_number = '1000' UNION ALL "
                         "SELECT (SELECT max(id) FROM journal_entries), id, 0, 125.5 FROM accounts "
                         "WHERE account_number = '4000';"
                         "UPDATE accounts SET current_balance = CASE account_number WHEN '1000' THEN 125.5 ELSE -125.5 END WHERE account_number IN ('1000', '4000')"));
  const auto derived = [&](const fs::path& file, const std::string& type) {
    auto db = db::Database::open_reader(file.string());
    EXPECT_TRUE(db.has_value());
    std::vector<std::string> names;
    if (!db) return names;
    for (const auto& row : test::query_rows(**db, "SELECT name FROM sqlite_master WHERE type = '" + type +
                                                       "' AND name LIKE 'perf\\_%' ESCAPE '\\' AND sql IS NOT NULL "
                                                       "ORDER BY name"))
      names.push_back(row[0]);
    return names;
  };
  const auto triggers = derived(company, "trigger");
  const auto indexes = derived(company, "index");
  const auto tables = derived(company, "table");
  ASSERT_FALSE(triggers.empty());
  ASSERT_FALSE(indexes.empty());
  struct Case {
    std::string what, sql;
    Expected expected;
  };
  const std::string older = "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = ";
  const std::vector<Case> cases = {
      {"a stored trigger in an earlier text",
       older + "replace(sql, 'BEGIN', 'BEGIN ') WHERE name = '" + triggers.front() + "'", {}},
      {"a derived index in an earlier text", older + "sql || ' ' WHERE name = '" + indexes.back() + "'", {}},
      {"a derived index no build makes now", "CREATE INDEX perf_customers_gone ON customers(company_name)", {}},
      // A kept table in another layout: every kept table is built again, none taken on beside
      // counters that called it whole.
      {"a derived table in another text",
       older + "replace(sql, 'kind TEXT NOT NULL', 'kind TEXT') WHERE name = 'perf_register_payee_marks'", {}},
      {"a kept table no build makes now, beside rows of one it does",
       "CREATE TABLE perf_account_days_gone (day TEXT NOT NULL, account_id INTEGER NOT NULL, PRIMARY KEY (day, "
       "account_id)) WITHOUT ROWID; DELETE FROM perf_account_day_lines",
       {}},
      {"a trigger of no build beside them",
       older + "replace(sql, 'BEGIN', 'BEGIN ') WHERE name = '" + triggers.front() +
           "'; CREATE TRIGGER tidy AFTER INSERT ON customers BEGIN DELETE FROM customers; END",
       {BooksFileFault::foreign_object, "trigger tidy"}},
  };
  for (const auto& c : cases) {
    const fs::path file = changed_copy(company, dir.path(), c.sql);
    {
      const auto before = backup::check_books_file(file);
      EXPECT_TRUE(before) << c.what << ": the check alone let an earlier build's object through";
    }
    backup::forget_older_derived_objects(file);
    expect_judged(file, c.expected, c.what);
    if (c.expected.fault) continue;
    auto opened = db::Database::open(file);
    ASSERT_TRUE(opened) << c.what << ": " << opened.error().message;
    const auto faults = db::books_faults(**opened, 5);
    ASSERT_TRUE(faults) << c.what;
    EXPECT_EQ(*faults, std::vector<std::string>{}) << c.what;
    opened->reset();
    // Made again by the opening, in this build's text.
    EXPECT_EQ(derived(file, "trigger"), triggers) << c.what;
    EXPECT_EQ(derived(file, "index"), indexes) << c.what;
    EXPECT_EQ(derived(file, "table"), tables) << c.what;
    expect_judged(file, {}, c.what + ", once opened");
  }
}

}  // namespace books_file_check_test
}  // namespace velquorn
