// The small helpers the ledger shares with other areas: date and field checks, the removal of a document's entries, the reconciliation count and the fiscal-year balances.
#include <gtest/gtest.h>

#include "ledger/ledger_fixture.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"
#include "services/company/validation_service.h"

namespace velquorn::test {
namespace {

// Groups checks on helpers from several services under the shared ledger fixture, whose database
// the later tests fill with their own entries.
class SharedHelpersTest : public LedgerTest {};

TEST_F(SharedHelpersTest, BookDatesAreCheckedLooselyThenStrictly) {
  // Where a date enters the books it must also be a real, padded calendar day.
  EXPECT_FALSE(ledger_service::check_book_date("2025-02-30", "Due"));
  // Without the zeros this names a real day, but it is refused because dates are compared as text
  // in queries, where 2025-1-5 would sort after 2025-01-10.
  EXPECT_FALSE(ledger_service::check_book_date("2025-1-5", "Due"));
  EXPECT_EQ(ledger_service::check_book_date("2025/01/05", "Due").error().message,
            "Due must be in YYYY-MM-DD format");
  EXPECT_TRUE(ledger_service::check_book_date("2024-02-29", "Due"));
}

TEST_F(SharedHelpersTest, FieldValidators) {
  using namespace validation_service;
  EXPECT_TRUE(require_non_empty(" x ", "Name"));
  // Blank covers Unicode spaces as well as ASCII ones: the no-break space, the ideographic space
  // and the em space each count as empty.
  for (const char* blank : {"", " \t\n", "\u00a0", "\u3000\u2003"})
    EXPECT_EQ(require_non_empty(blank, "Name").error().message, "Name cannot be empty") << blank;
  // Trimming works on whole characters, so the two-byte é at the end of the word survives while
  // the line separator after it is removed.
  EXPECT_EQ(trim_white_space("\u00a0 caf\u00e9 \u2028"), "caf\u00e9");

  EXPECT_TRUE(validate_email("a b@example.com", "Email"));
  // In turn: two @ signs, nothing before the @, a domain without a dot, and no domain. A space
  // before the @ is accepted, as the line above shows.
  for (const char* bad : {"a@b@example.com", "@example.com", "a@example", "a@"})
    EXPECT_EQ(validate_email(bad, "Email").error().message, "Email is not a valid email address") << bad;
  // Blank input is reported as empty, so that check comes before the one on the address format.
  EXPECT_EQ(validate_email("  ", "Email").error().message, "Email cannot be empty");

  const std::string_view words[] = {"none", "ssl", "tls"};
  EXPECT_TRUE(validate_one_of("tls", words, "SMTP encryption"));
  // Matching is case-sensitive, and the message lists the permitted words in the order of the
  // array.
  EXPECT_EQ(validate_one_of("TLS", words, "SMTP encryption").error().message,
            "SMTP encryption must be one of: none, ssl, tls");
}

TEST_F(SharedHelpersTest, RemovingADocumentsEntries) {
  // Two entries share sales receipt 12 and must go together, while receipt 13 differs only in its
  // id and must stay.
  const auto first = post(entry("S-1", "2024-05-01", {{"1010", 100, 0}, {"4000", 0, 100}}, "sales_receipt", 12));
  post(entry("S-2", "2024-05-02", {{"1010", 20, 0}, {"4000", 0, 20}}, "sales_receipt", 12));
  post(entry("S-3", "2024-05-02", {{"1010", 7, 0}, {"4000", 0, 7}}, "sales_receipt", 13));
  // A draft reconciliation holding one of the lines goes with it.
  exec("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Main', id FROM accounts WHERE account_number = '1010'");
  exec("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance) VALUES (1, '2024-05-31', 0)");
  // MIN(id) picks one line of the first entry to put in the reconciliation. The literal ids of 1
  // here rely on the bank account and the reconciliation being the first rows in their tables.
  exec("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
       "SELECT 1, MIN(id) FROM journal_entry_lines WHERE journal_entry_id = " + std::to_string(first));

  ASSERT_TRUE(ledger_service::remove(*db, "sales_receipt", 12));
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 1);
  // The item referring to the removed line is gone too, so the draft does not point at a line that
  // no longer exists.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM bank_reconciliation_items"), 0);
  EXPECT_DOUBLE_EQ(balance_of("1010"), 7);
  // Balances are debits minus credits, so the remaining income of 7 shows as -7.
  EXPECT_DOUBLE_EQ(balance_of("4000"), -7);
  // A document without entries is not an error, so callers need not check first.
  EXPECT_TRUE(ledger_service::remove(*db, "sales_receipt", 404));
}

TEST_F(SharedHelpersTest, RemovalRefusesClosedPeriodsAndFinalizedReconciliations) {
  // Each entry meets one obstacle. This one has an open date but a line in a finalized
  // reconciliation, while the next is not reconciled but is dated before the close.
  const auto cleared = post(entry("S-4", "2024-05-01", {{"1010", 100, 0}, {"4000", 0, 100}}, "deposit", 1));
  post(entry("S-5", "2024-01-15", {{"1010", 5, 0}, {"4000", 0, 5}}, "bill_payment", 2));
  exec("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Main', id FROM accounts WHERE account_number = '1010'");
  exec("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, status) "
       "VALUES (1, '2024-05-31', 100, 'finalized')");
  exec("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
       "SELECT 1, MIN(id) FROM journal_entry_lines WHERE journal_entry_id = " + std::to_string(cleared));
  close_books("2024-03-31");

  auto reconciled = ledger_service::remove(*db, "deposit", 1);
  ASSERT_FALSE(reconciled);
  EXPECT_EQ(reconciled.error().message,
            "This can't be removed: a deposit cleared the bank in a finalized reconciliation, and removing it "
            "would change that reconciliation.");
  auto closed = ledger_service::remove(*db, "bill_payment", 2);
  ASSERT_FALSE(closed);
  // The message shows the source type with a space in place of the underscore.
  EXPECT_NE(closed.error().message.find("so removing a bill payment dated 2024-01-15 is not allowed"), std::string::npos);
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 2);
  EXPECT_EQ(ledger_service::count_finalized_reconciled_lines(*db, cleared), 1);
}

TEST_F(SharedHelpersTest, ReconciliationCountFailsClosed) {
  const auto id = post(entry("S-6", "2024-05-01", {{"1010", 1, 0}, {"4000", 0, 1}}));
  EXPECT_EQ(ledger_service::count_finalized_reconciled_lines(*db, id), 0);
  // Dropping the table makes the query itself fail, which is different from finding no rows, the
  // case counted as 0 just above.
  exec("DROP TABLE bank_reconciliation_items");
  auto broken = ledger_service::count_finalized_reconciled_lines(*db, id);
  ASSERT_FALSE(broken);  // never "nothing reconciled" when it could not look
  EXPECT_EQ(broken.error().kind, ErrorKind::Database);

  // And the edit that relies on it refuses instead of going ahead.
  auto e = *ledger_service::load_journal_entry(*db, id);
  // Both sides change to 2 so the edited entry still balances, leaving the failed reconciliation
  // lookup as the reason for the refusal.
  e.lines[0].debit_amount = 2;
  e.lines[1].credit_amount = 2;
  EXPECT_FALSE(journal_entry_service::update_journal_entry(*db, e));
  EXPECT_DOUBLE_EQ(balance_of("1010"), 1);
}

TEST_F(SharedHelpersTest, FiscalYearStartAndBalances) {
  struct Case {
    const char* setup;
    const char* as_of;
    const char* start;
  };
  // With a July start, 2024-03-31 belongs to the year that began on 2023-07-01, and 2024-07-01
  // opens a new one. A missing or negative month acts as January and 13 acts as December. A bare
  // "2024" counts as before April, which gives 2023-04-01, and unreadable text falls back to 1970.
  const Case cases[] = {
      {"UPDATE company_settings SET fiscal_year_start_month = 7", "2024-03-31", "2023-07-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = 7", "2024-07-01", "2024-07-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = 1", "2024-11-30", "2024-01-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = NULL", "2024-11-30", "2024-01-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = -3", "2024-11-30", "2024-01-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = 13", "2024-11-30", "2023-12-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = 4", "2024", "2023-04-01"},
      {"UPDATE company_settings SET fiscal_year_start_month = 1", "abc", "1970-01-01"},
  };
  for (const auto& c : cases) {
    exec(c.setup);
    EXPECT_EQ(report_service::fiscal_year_start_date(*db, c.as_of), c.start) << c.setup << " " << c.as_of;
  }
  // Sets January again so that the balances below do not depend on which case came last in the
  // table.
  exec("UPDATE company_settings SET fiscal_year_start_month = 1");
  post(entry("F-1", "2023-12-31", {{"1000", 99, 0}, {"4000", 0, 99}}));
  post(entry("F-2", "2024-02-01", {{"1000", 250.456, 0}, {"4100", 0, 250.456}}));
  post(entry("F-3", "2024-03-01", {{"6200", 40, 0}, {"1000", 0, 40}}));
  post(entry("F-4", "2024-07-01", {{"6200", 40, 0}, {"1000", 0, 40}}));
  // F-1 falls the day before the year starts and F-4 the day after the report date, so neither
  // counts. F-2 and F-3 remain.
  auto b = report_service::load_fiscal_year_balances(*db, "2024-06-30");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->fiscal_year_start, "2024-01-01");
  std::map<std::int64_t, double> got;
  // Keyed by account, the comparison ignores the order of the rows but still fails on an extra
  // account.
  for (const auto& x : b->balances) got[x.account_id] = x.balance;
  // Account 1000 has postings inside the year and yet is absent: the result holds the income and
  // expense sides. 250.456 comes out rounded to cents, and negative because it is a credit.
  EXPECT_EQ(got, (std::map<std::int64_t, double>{{account_id("4100"), -250.46}, {account_id("6200"), 40}}));
}

}  // namespace
}  // namespace velquorn::test
