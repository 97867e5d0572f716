// The company schema as the steps build it: the rows a new file starts with, files of every
// earlier version brought up to date, the one-off data corrections some steps make, and the
// files the steps refuse to touch. (Tables, columns and indexes are compared with the written
// descriptions in schema_manifest_test.cpp.)
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/error_log.h"
#include "db/database.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"

namespace velquorn::db {
namespace {

using test::copy_file_at_version;
using test::differences;
using test::open_at_version;
using test::query_rows;
using test::read_contents;
using test::run_sql;
using test::TempDir;
using test::TextRows;

constexpr int kCurrentVersion = 159;

std::unique_ptr<Database> open_current(const std::filesystem::path& file) {
  auto db = Database::open(file);
  if (!db) {
    ADD_FAILURE() << file << ": " << db.error().message;
    return nullptr;
  }
  return std::move(*db);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// ---------------------------------------------------------------------------------------------
// A new file

TEST(NewCompanyFile, HoldsTheSeedRows) {
  TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  EXPECT_EQ(query_rows(*db, "PRAGMA user_version"), TextRows{{"159"}});
  EXPECT_EQ(schema_version(), kCurrentVersion);

  // The built-in chart: 33 accounts of the base schema, then the role accounts of later steps.
  const TextRows accounts = {
      {"1", "1000", "Cash", "1", "1", "cash"},
      {"2", "1010", "Checking Account", "1", "1", "checking"},
      {"3", "1020", "Savings Account", "1", "0", "NULL"},
      {"4", "1100", "Accounts Receivable", "2", "1", "accounts_receivable"},
      {"5", "1200", "Inventory Asset", "3", "1", "inventory_asset"},
      {"6", "1300", "Prepaid Expenses", "5", "0", "NULL"},
      {"7", "1500", "Equipment", "4", "0", "NULL"},
      {"8", "1510", "Accumulated Depreciation", "4", "0", "accumulated_depreciation"},
      {"9", "2000", "Accounts Payable", "6", "1", "accounts_payable"},
      {"10", "2100", "Credit Card", "7", "0", "NULL"},
      {"11", "2200", "Sales Tax Payable", "8", "1", "sales_tax_payable"},
      {"12", "2300", "Payroll Liabilities", "8", "1", "payroll_liabilities"},
      {"13", "2500", "Long Term Loan", "9", "0", "NULL"},
      {"14", "3000", "Owner Capital", "10", "1", "owner_capital"},
      {"15", "3100", "Owner Draws", "10", "0", "NULL"},
      {"16", "3200", "Retained Earnings", "11", "1", "retained_earnings"},
      {"17", "4000", "Sales Revenue", "12", "1", "sales_revenue"},
      {"18", "4100", "Service Revenue", "12", "1", "service_revenue"},
      {"19", "4200", "Other Income", "13", "1", "other_income"},
      {"20", "4300", "Freight Income", "12", "1", "freight_income"},
      {"21", "4900", "Foreign Exchange Gain (Loss)", "13", "1", "fx_gain_loss"},
      {"22", "5000", "Cost of Goods Sold", "14", "1", "cost_of_goods_sold"},
      {"23", "5100", "Purchase Discounts", "14", "1", "purchase_discounts"},
      {"24", "6000", "Salaries & Wages", "16", "1", "wages"},
      {"25", "6100", "Payroll Taxes", "16", "1", "payroll_taxes"},
      {"26", "6200", "Rent Expense", "15", "0", "NULL"},
      {"27", "6300", "Utilities Expense", "15", "0", "NULL"},
      {"28", "6400", "Office Supplies", "15", "0", "office_supplies"},
      {"29", "6500", "Insurance Expense", "15", "0", "NULL"},
      {"30", "6600", "Depreciation Expense", "15", "0", "NULL"},
      {"31", "6700", "Bank Fees", "15", "0", "NULL"},
      {"32", "6800", "Professional Services", "15", "0", "NULL"},
      {"33", "6900", "Employee Reimbursements", "15", "1", "employee_reimbursements"},
      {"34", "1050", "Undeposited Funds", "1", "1", "undeposited_funds"},
      {"35", "6150", "Employee Benefits", "16", "1", "employee_benefits"},
      {"36", "1310", "Employee Advances", "5", "1", "employee_advances"},
      {"37", "6750", "Bad Debts", "15", "1", "bad_debts"},
      {"38", "3900", "Opening Balance Equity", "10", "1", "opening_balance_equity"},
      {"39", "4950", "Gain (Loss) on Sale of Assets", "13", "1", "asset_disposal_gain_loss"},
  };
  EXPECT_EQ(query_rows(*db,
                       "SELECT id, account_number, name, account_type_id, is_system_account, "
                       "system_role FROM accounts ORDER BY id"),
            accounts);
  EXPECT_EQ(query_rows(*db, "SELECT count(*) FROM accounts WHERE description IS NOT NULL"),
            TextRows{{"0"}});

  const TextRows account_types = {
      {"1", "Cash and Bank", "asset", "debit"},
      {"2", "Accounts Receivable", "asset", "debit"},
      {"3", "Inventory", "asset", "debit"},
      {"4", "Fixed Assets", "asset", "debit"},
      {"5", "Other Current Assets", "asset", "debit"},
      {"6", "Accounts Payable", "liability", "credit"},
      {"7", "Credit Card", "liability", "credit"},
      {"8", "Current Liabilities", "liability", "credit"},
      {"9", "Long Term Liabilities", "liability", "credit"},
      {"10", "Owner Equity", "equity", "credit"},
      {"11", "Retained Earnings", "equity", "credit"},
      {"12", "Sales Revenue", "revenue", "credit"},
      {"13", "Other Revenue", "revenue", "credit"},
      {"14", "Cost of Goods Sold", "expense", "debit"},
      {"15", "Operating Expenses", "expense", "debit"},
      {"16", "Payroll Expenses", "expense", "debit"},
  };
  EXPECT_EQ(query_rows(*db, "SELECT id, name, category, normal_balance FROM account_types "
                            "ORDER BY id"),
            account_types);

  // In the order listed, each once (step 18 repeats USD with INSERT OR IGNORE).
  const TextRows currencies = {
      {"USD", "US Dollar", "$", "2", "1"},
      {"EUR", "Euro", "€", "2", "1"},
      {"GBP", "British Pound", "£", "2", "1"},
      {"CAD", "Canadian Dollar", "CA$", "2", "1"},
      {"AUD", "Australian Dollar", "A$", "2", "1"},
      {"JPY", "Japanese Yen", "¥", "0", "1"},
      {"CNY", "Chinese Yuan", "¥", "2", "1"},
      {"INR", "Indian Rupee", "₹", "2", "1"},
      {"MXN", "Mexican Peso", "MX$", "2", "1"},
      {"CHF", "Swiss Franc", "CHF", "2", "1"},
      {"BRL", "Brazilian Real", "R$", "2", "1"},
      {"KRW", "South Korean Won", "₩", "0", "1"},
      {"SGD", "Singapore Dollar", "S$", "2", "1"},
      {"HKD", "Hong Kong Dollar", "HK$", "2", "1"},
      {"NZD", "New Zealand Dollar", "NZ$", "2", "1"},
  };
  EXPECT_EQ(query_rows(*db, "SELECT code, name, symbol, decimal_places, is_active "
                            "FROM currencies ORDER BY id"),
            currencies);
  EXPECT_EQ(query_rows(*db, "SELECT count(*) FROM exchange_rates"), TextRows{{"0"}});

  // Step 20's insert is a plain INSERT, so the rate of step 1 is there twice.
  const TextRows mileage_rates = {
      {"2026-01-01", "0.7", "standard", "IRS standard mileage rate for 2026"},
      {"2026-01-01", "0.7", "standard", "IRS 2026 Standard Business Mileage Rate"},
  };
  EXPECT_EQ(query_rows(*db, "SELECT effective_date, rate_per_mile, rate_type, notes "
                            "FROM mileage_rates ORDER BY id"),
            mileage_rates);

  const TextRows templates = {
      {"invoice", "Invoice {{invoice_number}} from {{company_name}}"},
      {"estimate", "Estimate {{estimate_number}} from {{company_name}}"},
      {"payment_receipt", "Payment Receipt from {{company_name}}"},
      {"payment_reminder", "Payment Reminder: Invoice {{invoice_number}}"},
      {"giving_statement", "Your giving statement from {{company_name}}"},
      {"credit_memo", "Credit Memo {{credit_number}} from {{company_name}}"},
  };
  EXPECT_EQ(query_rows(*db, "SELECT template_type, subject FROM email_templates ORDER BY id"),
            templates);
  const TextRows receipt_text = {{
      "Payment Receipt\n\nDear {{customer_name}},\n\nThank you for your payment of "
      "{{payment_amount}} on {{payment_date}}.\n\nInvoice: {{invoice_number}}\nPayment method: "
      "{{payment_method}}\nRemaining balance: {{balance_due}}\n\nThank you for your business!\n\n"
      "{{company_name}}",
  }};
  EXPECT_EQ(query_rows(*db, "SELECT body_text FROM email_templates "
                            "WHERE template_type = 'payment_receipt'"),
            receipt_text);
  const TextRows invoice_html = {{
      "<h2>Invoice {{invoice_number}}</h2><p>Dear {{customer_name}},</p><p>Please find attached "
      "invoice {{invoice_number}} for {{total_amount}}.</p><p>Due date: {{due_date}}</p>"
      "{{#if payment_link}}<p><a href=\"{{payment_link}}\" style=\"background-color: #2563eb; "
      "color: white; padding: 12px 24px; text-decoration: none; border-radius: 6px;\">Pay Now</a>"
      "</p>{{/if}}<p>Thank you for your business!</p><p>{{company_name}}</p>",
  }};
  EXPECT_EQ(query_rows(*db, "SELECT body_html FROM email_templates "
                            "WHERE template_type = 'invoice'"),
            invoice_html);

  // Single-row settings tables: one row each, id 1, switched off where they carry a switch.
  const TextRows singletons = {
      {"company_settings", "1", "1", "My Company"},
      {"encryption_settings", "1", "1", "0"},
      {"app_settings", "1", "1", "NULL"},
      {"email_settings", "1", "1", "NULL"},
      {"payment_settings", "1", "1", "NULL"},
      {"simplefin_connection", "1", "1", "0"},
      {"auth_settings", "1", "1", "0"},
  };
  EXPECT_EQ(query_rows(*db,
                       "SELECT 'company_settings', count(*), min(id), min(company_name) "
                       "FROM company_settings "
                       "UNION ALL SELECT 'encryption_settings', count(*), min(id), "
                       "min(encryption_enabled) FROM encryption_settings "
                       "UNION ALL SELECT 'app_settings', count(*), min(id), NULL FROM app_settings "
                       "UNION ALL SELECT 'email_settings', count(*), min(id), NULL "
                       "FROM email_settings "
                       "UNION ALL SELECT 'payment_settings', count(*), min(id), NULL "
                       "FROM payment_settings "
                       "UNION ALL SELECT 'simplefin_connection', count(*), min(id), min(is_active) "
                       "FROM simplefin_connection "
                       "UNION ALL SELECT 'auth_settings', count(*), min(id), min(is_enabled) "
                       "FROM auth_settings"),
            singletons);
}

// ---------------------------------------------------------------------------------------------
// Upgrades

// Every earlier version is built one step at a time, each step a run of the migration runner
// on the file of the version before with a list one step longer: so every version boundary from
// 0 to 155 is crossed by an upgrade here, and the file at the end must equal a new file. A few
// versions are also opened with the whole list in one run, the way a user's old file is
// opened; those runs are the slow part (every column added makes SQLite re-read the whole
// schema), so doing it for every version is left to the exhaustive test below.
TEST(SchemaUpgrade, FilesOfEarlierVersionsEndLikeANewFile) {
  TempDir dir;
  auto fresh = test::fresh_company(dir.path(), "new.db");
  ASSERT_TRUE(fresh);
  const test::FileContents expected = read_contents(*fresh);
  ASSERT_FALSE(expected.schema.empty());

  copy_file_at_version(kCurrentVersion, dir / "stepwise.db");
  {
    auto db = open_current(dir / "stepwise.db");
    ASSERT_TRUE(db);
    EXPECT_EQ(joined(differences(expected, read_contents(*db))), "")
        << "a file upgraded one step at a time from version 0";
  }

  for (int version : {99, 139, 145, 155}) {
    SCOPED_TRACE("from version " + std::to_string(version));
    const auto file = dir / ("v" + std::to_string(version) + ".db");
    copy_file_at_version(version, file);
    ASSERT_EQ(test::file_user_version(file), version);
    auto db = open_current(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(query_rows(*db, "PRAGMA user_version"), TextRows{{"159"}});
    EXPECT_EQ(joined(differences(expected, read_contents(*db))), "");
  }
}

// The same comparison for every version opened with the whole list. It takes minutes under the
// sanitizers; run it with --gtest_also_run_disabled_tests after changing the runner or a step.
TEST(SchemaUpgrade, DISABLED_EveryVersionOpenedWithTheWholeListEndsLikeANewFile) {
  TempDir dir;
  auto fresh = test::fresh_company(dir.path(), "new.db");
  ASSERT_TRUE(fresh);
  const test::FileContents expected = read_contents(*fresh);
  for (int version = 0; version < kCurrentVersion; ++version) {
    SCOPED_TRACE("from version " + std::to_string(version));
    const auto file = dir / "old.db";
    copy_file_at_version(version, file);
    auto db = open_current(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(joined(differences(expected, read_contents(*db))), "");
  }
}

TEST(SchemaUpgrade, RefusedFilesAreLeftAsTheyWere) {
  struct Case {
    const char* name;
    // Makes the file to be opened; returns the text the failure or, for SQLite's own words, the
    // log must contain.
    std::string (*prepare)(const std::filesystem::path& file);
  };
  const Case cases[] = {
      {"a file of a newer program",
       [](const std::filesystem::path& file) -> std::string {
         test::fresh_company(file.parent_path(), file.filename().c_str()).reset();
         sqlite3* raw = nullptr;
         sqlite3_open(file.c_str(), &raw);
         const std::string newer = "PRAGMA user_version = " + std::to_string(kCurrentVersion + 1);
         sqlite3_exec(raw, newer.c_str(), nullptr, nullptr, nullptr);
         sqlite3_close(raw);
         return "newer";
       }},
      {"a new file that already holds a table of the schema, made elsewhere",
       [](const std::filesystem::path& file) -> std::string {
         // Step 1 creates its tables only when absent, so this one stands until step 2 adds a
         // column it already has.
         auto db = test::open_with_steps(file, schema_steps().first(0));
         run_sql(*db,
                 "CREATE TABLE estimate_line_items (id INTEGER PRIMARY KEY, "
                 "estimate_id INTEGER, description TEXT, service_id INTEGER);"
                 "INSERT INTO estimate_line_items (estimate_id, description, service_id) "
                 "VALUES (1, 'kept', 2)");
         return "duplicate column name: service_id";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "company.db";
    const std::string cause = c.prepare(file);
    const int version_before = test::file_user_version(file);
    const std::string before = test::file_bytes(file);
    ASSERT_FALSE(before.empty());

    std::string logged;
    auto previous = error_log::replace_sink(
        [&](std::string_view line) { logged.append(line).append("\n"); });
    auto db = Database::open(file);
    error_log::replace_sink(std::move(previous));
    ASSERT_FALSE(db);
    EXPECT_TRUE(db.error().message.starts_with("migration failed: ")) << db.error().message;
    const std::string said = db.error().message + "\n" + logged;
    EXPECT_NE(said.find(cause), std::string::npos) << said;
    // Nothing may wait in a write-ahead log either (checked before anything else opens it).
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    EXPECT_TRUE(test::file_bytes(file) == before) << "the file was changed";
    EXPECT_EQ(test::file_user_version(file), version_before);
  }
}

// ---------------------------------------------------------------------------------------------
// Data corrections of files written by earlier versions

TEST(SchemaStepCorrections, UndepositedFundsTakesTheFirstFreeNumber) {
  struct Case {
    std::vector<const char*> numbers_in_use;  // accounts of the user's, without a role
    bool role_taken;                          // an account of the user's already holds the role
    TextRows expected;                        // number, name, system flag of the role's holder
  };
  const Case cases[] = {
      {{"1050"}, false, {{"1055", "Undeposited Funds", "1"}}},
      {{"1050", "1055"}, false, {{"1059", "Undeposited Funds", "1"}}},
      {{"1050", "1055", "1059"}, false, {{"1050-UF", "Undeposited Funds", "1"}}},
      {{}, true, {{"1060", "Payments to deposit", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.numbers_in_use));
    TempDir dir;
    const auto file = dir / "company.db";
    {
      auto db = open_at_version(file, 99);
      ASSERT_TRUE(db);
      for (const char* number : c.numbers_in_use)
        test::insert_row(*db,
                         "INSERT INTO accounts (account_number, name, account_type_id) "
                         "VALUES (?1, ?2, 1)",
                         number, std::string("Petty cash ") + number);
      if (c.role_taken)
        test::insert_row(*db,
                         "INSERT INTO accounts (account_number, name, account_type_id, "
                         "system_role) VALUES ('1060', 'Payments to deposit', 1, "
                         "'undeposited_funds')");
    }
    auto db = test::open_with_steps(file, schema_steps().first(100));
    ASSERT_TRUE(db);
    EXPECT_EQ(query_rows(*db, "SELECT account_number, name, is_system_account FROM accounts "
                              "WHERE system_role = 'undeposited_funds'"),
              c.expected);
    EXPECT_EQ(query_rows(*db, "SELECT count(*) FROM accounts WHERE name LIKE 'Petty cash %' "
                              "AND system_role IS NULL AND account_number = substr(name, 12)"),
              TextRows{{std::to_string(c.numbers_in_use.size())}})
        << "the user's own accounts keep their numbers and get no role";
  }
}

TEST(SchemaStepCorrections, ReversingEntriesAreLinkedToWhatTheyReverse) {
  TempDir dir;
  const auto file = dir / "company.db";
  {
    auto db = open_at_version(file, 120);
    ASSERT_TRUE(db);
    // Entries as earlier versions wrote them: a reversal names its original in source_id when
    // its number starts with REV-; older ones only carry the source document's id and mirror
    // the original's lines.
    run_sql(*db, R"sql(
INSERT INTO journal_entries (id, entry_number, entry_date, source_type, source_id) VALUES
  (1,  'JE-1',      '2024-01-02', 'manual',   NULL),
  (2,  'INV-1',     '2024-01-05', 'invoice',  7),
  (3,  'REV-INV-1', '2024-01-06', 'reversal', 2),
  (4,  'VOID-1',    '2024-01-07', 'reversal', 7),
  (5,  'INV-1b',    '2024-01-08', 'invoice',  7),
  (6,  'VOID-2',    '2024-01-09', 'reversal', 7),
  (7,  'REV-404',   '2024-01-10', 'reversal', 404),
  (8,  'VOID-3',    '2024-01-11', 'reversal', 7),
  (9,  'VOID-4',    '2024-01-12', 'reversal', NULL),
  (10, 'REV-5',     '2024-01-13', 'adjustment', 5),
  (11, 'VOID-5',    '2024-01-14', 'reversal', 7);
INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES
  (1, 26, 40, 0), (1, 1, 0, 40),
  (2, 4, 100, 0), (2, 17, 0, 100),
  (4, 4, 0, 100.004), (4, 17, 100, 0),
  (5, 4, 100, 0), (5, 17, 0, 100),
  (6, 4, 0, 100), (6, 17, 100, 0),
  (7, 4, 0, 100), (7, 17, 100, 0),
  (8, 4, 0, 99), (8, 17, 99, 0),
  (9, 26, 0, 40), (9, 1, 40, 0),
  (11, 4, 0, 100);
)sql");
  }
  auto db = open_current(file);
  ASSERT_TRUE(db);
  const TextRows expected = {
      {"1", "NULL"},
      {"2", "NULL"},
      {"3", "2"},     // REV- number and an existing original: its source_id
      {"4", "2"},     // mirrors entry 2 (within half a cent); entry 5 comes later
      {"5", "NULL"},
      {"6", "5"},     // mirrors both 2 and 5: the latest earlier one
      {"7", "NULL"},  // REV- naming a missing entry, and nothing of its source mirrors it
      {"8", "NULL"},  // amounts differ
      {"9", "1"},     // no source document on either side
      {"10", "NULL"}, // not a reversal
      {"11", "NULL"}, // fewer lines than any candidate
  };
  EXPECT_EQ(query_rows(*db, "SELECT id, reverses_entry_id FROM journal_entries ORDER BY id"),
            expected);
}

TEST(SchemaStepCorrections, ExtraWithholdingMovesOutOfOtherDeductions) {
  TempDir dir;
  const auto file = dir / "company.db";
  {
    auto db = open_at_version(file, 142);
    ASSERT_TRUE(db);
    run_sql(*db, R"sql(
INSERT INTO employees (id, first_name, last_name, pay_rate, state, work_state,
                       additional_withholding, state_extra_withholding, state_withholding_exempt)
VALUES (1, 'No', 'Federal extra', 20, 'TX', NULL,  0,  0,  0),
       (2, 'Both', 'Extras',      20, 'WA', 'OR', 20, 10,  0),
       (3, 'State', 'Exempt',     20, 'NY', NULL, 20, 10,  1),
       (4, 'Other', 'Deduction',  20, 'NV', 'NV', 20, 10,  0);
INSERT INTO pay_runs (id, pay_run_number, pay_period_start, pay_period_end, pay_date, status)
VALUES (1, 'PR-1', '2025-01-01', '2025-01-14', '2025-01-17', 'processed');
INSERT INTO payroll_items (id, pay_run_id, employee_id, gross_pay, federal_tax, state_tax,
                           other_deductions, work_state)
VALUES (1, 1, 1, 1000, 100, 40, 25.5,  'CA'),
       (2, 1, 1, 1000, 100, 40, 0.004, 'CA'),
       (3, 1, 2, 1000, 100, 40, 30,    ''),
       (4, 1, 3, 1000, 100, 40, 20,    NULL),
       (5, 1, 4, 1000, 100, 40, 50,    NULL);
)sql");
  }
  auto db = open_current(file);
  ASSERT_TRUE(db);
  const TextRows reclassified = {
      // payroll_item_id, pay_run_id, employee_id, state, federal_amount, state_amount, source
      {"1", "1", "1", "CA", "0.0", "25.5", "upgrade"},
      {"3", "1", "2", "OR", "20.0", "10.0", "upgrade"},
      {"4", "1", "3", "NY", "20.0", "0.0", "upgrade"},
  };
  EXPECT_EQ(query_rows(*db, "SELECT payroll_item_id, pay_run_id, employee_id, state, "
                            "federal_amount, state_amount, source "
                            "FROM withholding_reclassifications ORDER BY payroll_item_id"),
            reclassified);
  const TextRows items = {
      // id, federal_tax, state_tax, other_deductions
      {"1", "100.0", "65.5", "0.0"},
      {"2", "100.0", "40.0", "0.004"},  // below half a cent: left alone
      {"3", "120.0", "50.0", "0.0"},
      {"4", "120.0", "40.0", "0.0"},
      {"5", "100.0", "40.0", "50.0"},  // not the employee's extra withholding: left alone
  };
  EXPECT_EQ(query_rows(*db, "SELECT id, federal_tax, state_tax, other_deductions "
                            "FROM payroll_items ORDER BY id"),
            items);
}

TEST(SchemaStepCorrections, BudgetsOfRevenueAccountsAreRecomputed) {
  TempDir dir;
  const auto file = dir / "company.db";
  {
    auto db = open_at_version(file, 147);
    ASSERT_TRUE(db);
    // Accounts 17 (4000) and 19 (4200) are revenue, 26 (6200) and 27 (6300) expenses. Earlier
    // versions stored revenue variances the expense way round and counted revenue in totals.
    run_sql(*db, R"sql(
INSERT INTO budgets (id, name, fiscal_year, start_date, end_date, total_budgeted, total_spent)
VALUES (1, 'Mixed',        2025, '2025-01-01', '2025-12-31', 1800, 1750),
       (2, 'Revenue only', 2025, '2025-01-01', '2025-12-31', 0, 0),
       (3, 'Empty',        2025, '2025-01-01', '2025-12-31', 999, 999);
INSERT INTO budget_items (id, budget_id, account_id, period_start, period_end,
                          budgeted_amount, actual_amount, variance)
VALUES (1, 1, 17, '2025-01-01', '2025-12-31', 1000, 1200, -200),
       (2, 1, 26, '2025-01-01', '2025-12-31',  500,  450,   50),
       (3, 1, 27, '2025-01-01', '2025-12-31',  300,  100,  200),
       (4, 2, 17, '2025-01-01', '2025-12-31', 1000,  900,  100),
       (5, 2, 19, '2025-01-01', '2025-12-31',  200,  250,  -50);
)sql");
  }
  auto db = open_current(file);
  ASSERT_TRUE(db);
  EXPECT_EQ(query_rows(*db, "SELECT id, variance FROM budget_items ORDER BY id"),
            (TextRows{{"1", "200.0"}, {"2", "50.0"}, {"3", "200.0"}, {"4", "-100.0"},
                      {"5", "50.0"}}));
  EXPECT_EQ(query_rows(*db, "SELECT id, total_budgeted, total_spent FROM budgets ORDER BY id"),
            (TextRows{{"1", "800.0", "550.0"}, {"2", "1200.0", "1150.0"}, {"3", "0.0", "0.0"}}));
}

TEST(SchemaStepCorrections, ImportProfilesKeepTheirRowsIdsAndCounter) {
  TempDir dir;
  const auto file = dir / "company.db";
  {
    auto db = open_at_version(file, 155);
    ASSERT_TRUE(db);
    // Profile 3 was deleted: the counter stands above the highest id kept, and the next profile
    // must not take a deleted one's id.
    run_sql(*db, R"sql(
-- By position: id, name, the mapping's text, last_used_at, created_at, updated_at.
INSERT INTO import_profiles VALUES (1, 'Bank CSV', '{"date":0,"amount":2}', '2025-03-01', '2025-01-01', '2025-02-01'),
       (2, 'Card CSV', '{"date":1}', NULL, '2025-01-05', '2025-01-05'),
       (3, 'Old', '{}', NULL, '2025-01-06', '2025-01-06');
DELETE FROM import_profiles WHERE id = 3;
)sql");
  }
  auto db = open_current(file);
  ASSERT_TRUE(db);
  EXPECT_EQ(query_rows(*db, "SELECT id, name, mapping, last_used_at, created_at, updated_at "
                            "FROM import_profiles ORDER BY id"),
            (TextRows{{"1", "Bank CSV", R"({"date":0,"amount":2})", "2025-03-01", "2025-01-01",
                       "2025-02-01"},
                      {"2", "Card CSV", R"({"date":1})", "NULL", "2025-01-05", "2025-01-05"}}));
  EXPECT_EQ(query_rows(*db, "SELECT name, seq FROM sqlite_sequence WHERE name LIKE 'import_profiles%'"),
            (TextRows{{"import_profiles", "3"}}));
  run_sql(*db, "INSERT INTO import_profiles (name, mapping) VALUES ('New', '{}')");
  EXPECT_EQ(query_rows(*db, "SELECT id FROM import_profiles WHERE name = 'New'"), (TextRows{{"4"}}));
}

// The two ordinary accounts found by their default number take a role from the account of that
// number in a file of an older program, and only from it: a number given to another account, a
// role already held, or an account that already has a role of its own leaves the rest alone.
TEST(SchemaStepCorrections, OfficeSuppliesAndAccumulatedDepreciationTakeARole) {
  struct Case {
    const char* name;
    const char* before;  // run on the file at version 156
    TextRows roles;      // account_number, system_role of the two roles after
  };
  const Case cases[] = {
      {"the seeded chart", "", {{"1510", "accumulated_depreciation"}, {"6400", "office_supplies"}}},
      {"renumbered before the step",
       "UPDATE accounts SET account_number = '6410' WHERE account_number = '6400';"
       "INSERT INTO accounts (account_number, name, account_type_id) VALUES ('6400', 'Postage', 15);",
       {{"1510", "accumulated_depreciation"}, {"6400", "office_supplies"}}},
      {"no account of the number",
       "DELETE FROM accounts WHERE account_number = '1510';",
       {{"6400", "office_supplies"}}},
      {"the number on an account with a role of its own",
       "UPDATE accounts SET account_number = '6401' WHERE account_number = '6400';"
       "UPDATE accounts SET account_number = '6400' WHERE system_role = 'bad_debts';",
       {{"1510", "accumulated_depreciation"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "company.db";
    {
      auto db = open_at_version(file, 156);
      ASSERT_TRUE(db);
      if (*c.before) run_sql(*db, c.before);
    }
    auto db = open_current(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(query_rows(*db, "SELECT account_number, system_role FROM accounts WHERE system_role IN "
                              "('office_supplies', 'accumulated_depreciation') ORDER BY account_number"),
              c.roles);
    EXPECT_EQ(query_rows(*db, "SELECT count(*) FROM accounts WHERE system_role IN "
                              "('office_supplies', 'accumulated_depreciation') AND is_system_account = 1"),
              TextRows{{"0"}})
        << "neither becomes built-in";
  }
}

}  // namespace
}  // namespace velquorn::db
