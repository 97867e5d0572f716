// The rules the books must keep, each shown to catch its own damage: a small set of books made
// by hand, found sound, then broken in one way per case. The rules skip tables that hold no row,
// so every damage is made on tables that hold some, as a scenario's would be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "services/reports/report_service.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

using namespace velquorn;

namespace {

void run(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  auto r = c.exec(sql);
  ASSERT_TRUE(r) << sql << ": " << r.error().message;
}

// Two posted entries of two lines each, on cash (1000) and sales (4000), the month totals and
// running balances made from them; a class and an exchange rate beside them.
void sound_books(db::Database& db) {
  run(db,
      "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) VALUES "
      "('JE-1', '2024-03-15', 'Cash sale', 1), ('JE-2', '2024-04-02', 'Cash sale', 1);"
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
      "line_order) SELECT je.id, a.id, 'line', CASE a.account_number WHEN '1000' THEN 125.5 ELSE 0 END, "
      "CASE a.account_number WHEN '4000' THEN 125.5 ELSE 0 END, CASE a.account_number WHEN '1000' THEN 1 ELSE 2 END "
      "FROM journal_entries je, accounts a WHERE je.entry_number IN ('JE-1', 'JE-2') "
      "AND a.account_number IN ('1000', '4000');"
      "INSERT INTO classes (name, is_active) VALUES ('north', 1), ('south', 1);"
      "INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES "
      "('EUR', 'USD', 1.1, '2024-03-01')");
  test::rebalance_after_hand_edits(db);
}

struct Damage {
  const char* what;
  const char* sql;
  const char* reported;  // part of the failure naming the rule; empty: the books still hold
  // Made on the cash-basis days the company file keeps, which are filed first (as an opening
  // does) so that there are days to damage.
  bool on_filed_days = false;
};

const Damage kDamages[] = {
    {"an entry whose debits and credits differ",
     "UPDATE journal_entry_lines SET debit_amount = debit_amount + 1 WHERE id = (SELECT MIN(id) FROM "
     "journal_entry_lines WHERE debit_amount > 0)",
     "does not balance"},
    {"an entry not posted", "UPDATE journal_entries SET is_posted = 0 WHERE entry_number = 'JE-2'", "is not posted"},
    {"an entry without lines",
     "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) VALUES "
     "('JE-3', '2024-04-03', 'Empty', 1)",
     "has no lines"},
    {"a running balance off its lines",
     "UPDATE accounts SET current_balance = current_balance + 5 WHERE account_number = '1000'",
     "holds a balance of"},
    {"a month's total off its lines",
     "UPDATE perf_account_months SET debit_cents = debit_cents + 1 WHERE debit_cents > 0", "the balances by month"},
    {"a month's total by dimension off its lines", "UPDATE perf_dimension_months SET lines = lines + 1",
     "the totals by dimension"},
    {"a day's total off its lines", "UPDATE perf_account_day_lines SET debit_cents = debit_cents + 1 WHERE debit_cents > 0",
     "the balances by day"},
    {"a day's total by dimension off its lines", "UPDATE perf_dimension_days SET lines = lines + 1",
     "the totals by day"},
    {"a day's line count off its lines", "UPDATE perf_account_day_lines SET lines = lines + 1", "the lines by day"},
    {"a total over every date off its lines", "UPDATE perf_dimension_totals SET lines = lines + 1",
     "the totals over every date"},
    {"a day's total by name off its lines", "UPDATE perf_party_days SET lines = lines + 1",
     "the totals by name (perf_party_days)"},
    {"a month's total by name off its lines", "UPDATE perf_party_months SET lines = lines + 1",
     "the totals by name (perf_party_months)"},
    {"a worksheet day off its lines", "UPDATE perf_worksheet_days SET lines = lines + 1", "the worksheet days"},
    {"a reversal that does not mirror its entry",
     "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted, reverses_entry_id) "
     "SELECT 'JE-R', '2024-04-05', 'Reversal', 1, id FROM journal_entries WHERE entry_number = 'JE-1';"
     "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
     "line_order) SELECT je.id, l.account_id, 'back', l.debit_amount, l.credit_amount, l.line_order "
     "FROM journal_entries je, journal_entry_lines l JOIN journal_entries o ON o.id = l.journal_entry_id "
     "WHERE je.entry_number = 'JE-R' AND o.entry_number = 'JE-1'",
     "does not mirror entry"},
    {"an exchange rate of nothing", "UPDATE exchange_rates SET rate = 0", "is not a finite number above zero"},
    {"an exchange rate between codes not upper-case", "UPDATE exchange_rates SET from_currency_code = 'eur'",
     "not upper-case"},
    {"a class among its own ancestors",
     "UPDATE classes SET parent_id = (SELECT id FROM classes WHERE name = 'south') WHERE name = 'north';"
     "UPDATE classes SET parent_id = (SELECT id FROM classes WHERE name = 'north') WHERE name = 'south'",
     "is among its own ancestors"},
    // The kept balances leave out a line whose entry is gone, and so does the rule.
    {"a line whose entry is gone, left out of the kept balances",
     "PRAGMA foreign_keys = OFF; INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, "
     "debit_amount, credit_amount, line_order) VALUES (999999, (SELECT id FROM accounts WHERE account_number = "
     "'1000'), 'stray', 40, 0, 1); PRAGMA foreign_keys = ON",
     ""},
    // Past the marks, which only the program's own writes leave: the next opening reads them as
    // they are.
    {"a filed cash-basis day holding wages its settlements do not pay",
     "UPDATE perf_cash_days SET gross_pay = gross_pay + 10 WHERE day = '2024-04-02'",
     "read from the file's days differs", true},
    {"a filed cash-basis day counting a settlement without a date it does not have",
     "UPDATE perf_cash_days SET undated_settlements = undated_settlements + 1 WHERE day = '2024-03-15'",
     "settlements without a date in the file's days", true},
};

TEST(BooksRules, EachRuleCatchesItsOwnDamageAndSoundBooksPass) {
  {
    test::TempDir dir;
    auto db = test::fresh_company(dir.path());
    ASSERT_TRUE(db);
    sound_books(*db);
    ASSERT_TRUE(test::books_invariants(*db));
  }
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.what);
    test::TempDir dir;
    auto db = test::fresh_company(dir.path());
    ASSERT_TRUE(db);
    sound_books(*db);
    if (d.on_filed_days) {
      ASSERT_TRUE(report_service::file_cash_basis_days(*db));
      ASSERT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 2);
    }
    run(*db, d.sql);
    const auto verdict = test::books_invariants(*db);
    if (*d.reported == '\0') {
      EXPECT_TRUE(verdict);
      continue;
    }
    ASSERT_FALSE(verdict);
    EXPECT_NE(std::string(verdict.message()).find(d.reported), std::string::npos) << verdict.message();
  }
}

}  // namespace
