// The two schema steps whose new columns are filled by code for rows that files of earlier
// versions already hold: the taxable wages of paycheck lines (step 45) and the details of bank
// register entries (step 146).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"

namespace velquorn {
namespace {

using db::Database;
using test::insert_row;
using test::open_at_version;
using test::query_rows;
using test::run_sql;
using test::TempDir;
using test::TextRows;

std::optional<std::string> opt(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Taxable wages

struct EmployeeRow {
  int id;
  const char* pay_frequency;  // nullptr: none stored
  int health_insurance_pretax;
  int is_shareholder_owner;
  double shareholder_health_insurance;
};

struct PaycheckLine {
  int employee;
  const char* pay_date;
  const char* status;
  double gross;
  double health, dental, vision, hsa;
  double ss_wages;  // expected after the upgrade
  double medicare_wages;
};

void add_employees(Database& db, const std::vector<EmployeeRow>& employees) {
  for (const EmployeeRow& e : employees)
    insert_row(db,
               "INSERT INTO employees (id, first_name, last_name, pay_rate, pay_frequency, "
               "health_insurance_pretax, is_shareholder_owner, shareholder_health_insurance) "
               "VALUES (?1, 'Test', ?2, 20, ?3, ?4, ?5, ?6)",
               e.id, "Employee " + std::to_string(e.id), opt(e.pay_frequency),
               e.health_insurance_pretax, e.is_shareholder_owner, e.shareholder_health_insurance);
}

// One pay run per line, so each line carries its own date and status. Returns the line ids.
std::vector<std::int64_t> add_lines(Database& db, const std::vector<PaycheckLine>& lines) {
  std::vector<std::int64_t> ids;
  for (const PaycheckLine& l : lines) {
    const auto run = insert_row(
        db,
        "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status) "
        "VALUES ('PR-' || (SELECT count(*) + 1 FROM pay_runs), ?1, ?1, ?1, ?2)",
        l.pay_date, l.status);
    ids.push_back(insert_row(db,
                             "INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay, "
                             "health_insurance, dental_insurance, vision_insurance, "
                             "hsa_contribution) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                             run, l.employee, l.gross, l.health, l.dental, l.vision, l.hsa));
  }
  return ids;
}

void expect_wages(Database& db, const std::vector<PaycheckLine>& lines,
                  const std::vector<std::int64_t>& ids) {
  auto c = db.lock();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PaycheckLine& l = lines[i];
    auto st = c.prepare(
        "SELECT ss_taxable_wages, medicare_taxable_wages FROM payroll_items WHERE id = ?1");
    ASSERT_TRUE(st);
    st->bind_all(ids[i]);
    ASSERT_TRUE(*st->step());
    EXPECT_DOUBLE_EQ(*st->get_real(0), l.ss_wages)
        << "employee " << l.employee << ", " << l.pay_date << " (" << l.status << ")";
    EXPECT_DOUBLE_EQ(*st->get_real(1), l.medicare_wages)
        << "employee " << l.employee << ", " << l.pay_date << " (" << l.status << ")";
  }
}

// A file of version 44 holding paychecks of several years is opened by the current program:
// steps 45 to the last run in one go, and the backfill right after step 45 fills every line.
TEST(TaxableWagesBackfill, FillsEveryEarlierPaycheckLine) {
  const std::vector<EmployeeRow> employees = {
      {1, "weekly", 1, 0, 0},
      {2, "biweekly", 1, 0, 0},
      {3, "semimonthly", 1, 1, 500},
      {4, "weekly", 1, 1, 500},
      {5, "monthly", 1, 1, 500},
      {6, nullptr, 1, 1, 500},    // no frequency: biweekly
      {7, "Weekly", 1, 1, 500},   // frequencies match exactly: biweekly
      {8, "weekly", 1, 0, 500},   // health coverage, but not an owner
      {9, "biweekly", 1, 0, 0},
      {10, "biweekly", 0, 0, 0},  // insurance taken after tax
      {11, "weekly", 1, 0, 0},
      {12, "biweekly", 1, 0, 0},
  };
  const std::vector<PaycheckLine> lines = {
      // Three weekly 70,000 paychecks exhaust the 2024 base of 168,600; a draft run in between
      // counts for nothing. Stored out of date order on purpose.
      {1, "2024-01-05", "processed", 70000, 0, 0, 0, 0, 70000, 70000},
      {1, "2024-01-10", "draft", 70000, 0, 0, 0, 0, 70000, 70000},
      {1, "2024-01-19", "processed", 70000, 0, 0, 0, 0, 28600, 70000},
      {1, "2024-01-12", "processed", 70000, 0, 0, 0, 0, 70000, 70000},
      {1, "2024-01-26", "processed", 70000, 0, 0, 0, 0, 0, 70000},
      // A new year starts a new total, against the 2025 base of 176,100.
      {1, "2025-01-03", "processed", 70000, 0, 0, 0, 0, 70000, 70000},
      {1, "2025-01-10", "processed", 70000, 0, 0, 0, 0, 70000, 70000},
      {1, "2025-01-17", "processed", 70000, 0, 0, 0, 0, 36100, 70000},
      // Years without a base of their own use 184,500; 2023 has 160,200.
      {2, "2022-03-04", "processed", 100000, 0, 0, 0, 0, 100000, 100000},
      {2, "2022-03-18", "processed", 100000, 0, 0, 0, 0, 84500, 100000},
      {2, "2023-03-03", "processed", 100000, 0, 0, 0, 0, 100000, 100000},
      {2, "2023-03-17", "processed", 100000, 0, 0, 0, 0, 60200, 100000},
      {2, "2026-03-06", "processed", 100000, 0, 0, 0, 0, 100000, 100000},
      {2, "2026-03-20", "processed", 100000, 0, 0, 0, 0, 84500, 100000},
      // An S-corporation owner's health coverage (500 a month) comes off both wages, but the
      // year's total grows by the full gross pay.
      {3, "2024-01-15", "processed", 100000, 0, 0, 0, 0, 99750, 99750},
      {3, "2024-01-31", "processed", 100000, 0, 0, 0, 0, 68600, 99750},
      {4, "2024-01-05", "processed", 10000, 0, 0, 0, 0, 9884.62, 9884.62},
      {5, "2024-01-05", "processed", 10000, 0, 0, 0, 0, 9500, 9500},
      {6, "2024-01-05", "processed", 10000, 0, 0, 0, 0, 9769.23, 9769.23},
      {7, "2024-01-05", "processed", 10000, 0, 0, 0, 0, 9769.23, 9769.23},
      {8, "2024-01-05", "processed", 10000, 0, 0, 0, 0, 10000, 10000},
      // Deductions above gross pay: no wages, and the total drops by 200.
      {9, "2024-02-02", "processed", 1000, 1000, 0, 0, 200, 0, 0},
      {9, "2024-02-16", "processed", 168700, 0, 0, 0, 0, 168700, 168700},
      {10, "2024-02-02", "processed", 5000, 300, 50, 20, 100, 4900, 4900},
      // Only processed runs count toward the base.
      {11, "2024-01-05", "approved", 100000, 0, 0, 0, 0, 100000, 100000},
      {11, "2024-01-12", "void", 100000, 0, 0, 0, 0, 100000, 100000},
      {11, "2024-01-19", "processed", 100000, 0, 0, 0, 0, 100000, 100000},
      {11, "2024-01-26", "processed", 100000, 0, 0, 0, 0, 68600, 100000},
      // Every pre-tax deduction comes off; amounts are rounded to cents.
      {12, "2024-03-01", "processed", 1234.567, 100.001, 10, 5, 20, 1099.57, 1099.57},
      // Nothing to fill without gross pay.
      {12, "2024-03-15", "processed", 0, 0, 0, 0, 0, 0, 0},
  };

  TempDir dir;
  const auto file = dir / "company.db";
  std::vector<std::int64_t> ids;
  {
    auto db = open_at_version(file, 44);
    ASSERT_TRUE(db);
    run_sql(*db, "UPDATE company_settings SET entity_type = 's_corp'");
    add_employees(*db, employees);
    ids = add_lines(*db, lines);
  }
  auto db = Database::open(file);
  ASSERT_TRUE(db) << db.error().message;
  expect_wages(**db, lines, ids);

  auto fresh = test::fresh_company(dir.path(), "new.db");
  ASSERT_TRUE(fresh);
  test::FileContents expected = test::read_contents(*fresh);
  test::FileContents actual = test::read_contents(**db);
  expected.rows.clear();
  actual.rows.clear();
  EXPECT_TRUE(test::differences(expected, actual).empty()) << "the upgraded schema differs";
}

TEST(TaxableWagesBackfill, OnlyAnSCorporationTakesTheOwnersHealthCoverageOff) {
  struct Case {
    const char* entity_type;  // nullptr: the company row is missing
    double wages;
  };
  const Case cases[] = {
      {"s_corp", 9750},
      {"llc_s_corp", 9750},
      {"sole_proprietorship", 10000},
      {"S_CORP", 10000},
      {nullptr, 10000},
  };
  const std::vector<EmployeeRow> owner = {{1, "semimonthly", 1, 1, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity_type ? c.entity_type : "no company row");
    const std::vector<PaycheckLine> line = {
        {1, "2024-01-15", "processed", 10000, 0, 0, 0, 0, c.wages, c.wages}};
    TempDir dir;
    const auto file = dir / "company.db";
    std::vector<std::int64_t> ids;
    {
      auto db = open_at_version(file, 44);
      ASSERT_TRUE(db);
      if (c.entity_type)
        insert_row(*db, "UPDATE company_settings SET entity_type = ?1", c.entity_type);
      else
        run_sql(*db, "DELETE FROM company_settings");
      add_employees(*db, owner);
      ids = add_lines(*db, line);
    }
    auto db = test::open_with_steps(file, db::schema_steps().first(45));
    ASSERT_TRUE(db);
    expect_wages(*db, line, ids);
  }
}

// ---------------------------------------------------------------------------------------------
// Register details

TEST(RegisterDetailsBackfill, FillsEveryEarlierRegisterEntry) {
  // Bank account 1 keeps its books on account 2 (1010), bank account 2 on account 3 (1020);
  // 17 is sales (4000) and 26 rent (6200).
  struct Line {
    int account;
    double debit, credit;
  };
  struct Entry {
    const char* description;  // nullptr: none stored
    const char* source_type;
    std::optional<int> source_id;
    std::vector<Line> lines;
    // entry type, payee, check number, memo; empty when no details are expected
    std::vector<std::string> details;
  };
  const std::vector<Entry> entries = {
      {"Check #1042 — Acme Supply (May rent)", "bank_register", 1, {{2, 0, 500}, {26, 500, 0}},
       {"check", "Acme Supply", "1042", "May rent"}},
      {"Check #2001", "bank_register", 1, {{2, 0, 80}, {26, 80, 0}},
       {"check", "NULL", "2001", "NULL"}},
      {"Deposit — City Water", "bank_register", 2, {{3, 20, 0}, {17, 0, 20}},
       {"deposit", "City Water", "NULL", "NULL"}},
      // The kind named in the text wins over the direction of the money.
      {"Transfer in", "bank_register", 1, {{2, 0, 30}, {3, 30, 0}},
       {"transfer_in", "NULL", "NULL", "NULL"}},
      // Without a kind word, the net on the register's own bank account decides.
      {"Paid the plumber", "bank_register", 1, {{2, 0, 50}, {26, 50, 0}},
       {"withdrawal", "NULL", "NULL", "NULL"}},
      {"Cash from the fair", "bank_register", 1, {{2, 75, 0}, {17, 0, 75}},
       {"deposit", "NULL", "NULL", "NULL"}},
      {"Checking account fee refund", "bank_register", 1, {{2, 5, 0}, {26, 0, 5}},
       {"deposit", "NULL", "NULL", "NULL"}},
      {nullptr, "bank_register", 1, {{2, 10, 0}, {17, 0, 10}},
       {"deposit", "NULL", "NULL", "NULL"}},
      {"Correction", "bank_register", 1, {}, {"withdrawal", "NULL", "NULL", "NULL"}},
      // Money into the other bank account's books does not count for this register.
      {"Moved money", "bank_register", 1, {{3, 100, 0}, {2, 0, 40}, {26, 0, 60}},
       {"withdrawal", "NULL", "NULL", "NULL"}},
      // Not register entries.
      {"Deposit — Invoice payment", "invoice", 1, {{2, 10, 0}, {17, 0, 10}}, {}},
      {"Deposit — Nobody", "bank_register", std::nullopt, {{2, 10, 0}, {17, 0, 10}}, {}},
  };

  TempDir dir;
  const auto file = dir / "company.db";
  TextRows expected;
  {
    auto db = open_at_version(file, 145);
    ASSERT_TRUE(db);
    run_sql(*db,
            "INSERT INTO bank_accounts (id, name, ledger_account_id) VALUES "
            "(1, 'Operating', 2), (2, 'Savings', 3)");
    int n = 0;
    for (const Entry& e : entries) {
      ++n;
      const auto id = insert_row(
          *db,
          "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
          "source_id, is_posted) VALUES (?1, '2024-05-01', ?2, ?3, ?4, 1)",
          "JE-" + std::to_string(n), opt(e.description), e.source_type, e.source_id);
      for (const Line& l : e.lines)
        insert_row(*db,
                   "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                   "credit_amount) VALUES (?1, ?2, ?3, ?4)",
                   id, l.account, l.debit, l.credit);
      if (!e.details.empty())
        expected.push_back({std::to_string(id), std::to_string(*e.source_id), e.details[0],
                            e.details[1], e.details[2], e.details[3], "NULL", "0", "NULL"});
    }
  }
  auto db = Database::open(file);
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(query_rows(**db,
                       "SELECT journal_entry_id, bank_account_id, entry_type, payee, "
                       "check_number, memo, payee_address, to_print, printed_at "
                       "FROM bank_register_details ORDER BY journal_entry_id"),
            expected);
}

// ---------------------------------------------------------------------------------------------
// Failures: the open fails and the file keeps its version and contents.

TEST(MigrationBackfills, AFailureLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    int version;
    const char* fixture;
    const char* failed_after;
  };
  const Case cases[] = {
      {"a paycheck line without a health insurance amount", 44,
       "INSERT INTO employees (id, first_name, last_name, pay_rate) VALUES (1, 'A', 'B', 20);"
       "INSERT INTO pay_runs (id, pay_run_number, pay_period_start, pay_period_end, pay_date, "
       "status) VALUES (1, 'PR-1', '2024-01-01', '2024-01-14', '2024-01-19', 'processed');"
       "INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay, health_insurance) "
       "VALUES (1, 1, 1000, NULL)",
       "after step 45"},
      {"a register entry of a bank account that no longer exists", 145,
       "INSERT INTO bank_accounts (id, name, ledger_account_id) VALUES (1, 'Operating', 2);"
       "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
       "source_id) VALUES ('JE-1', '2024-05-01', 'Deposit', 'bank_register', 1), "
       "('JE-2', '2024-05-02', 'Check #7 — Gone', 'bank_register', 9)",
       "after step 146"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "company.db";
    {
      auto db = open_at_version(file, c.version);
      ASSERT_TRUE(db);
      run_sql(*db, c.fixture);
    }
    const std::string before = test::file_bytes(file);
    auto db = Database::open(file);
    ASSERT_FALSE(db);
    EXPECT_TRUE(db.error().message.starts_with("migration failed: ")) << db.error().message;
    EXPECT_NE(db.error().message.find(c.failed_after), std::string::npos) << db.error().message;
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    EXPECT_TRUE(test::file_bytes(file) == before) << "the file was changed";
    EXPECT_EQ(test::file_user_version(file), c.version);
  }
}

}  // namespace
}  // namespace velquorn
