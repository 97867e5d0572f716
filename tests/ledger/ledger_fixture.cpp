/*
 * Prepares each ledger test with a company database and a pinned clock, and checks the books again
 * when it ends. Entries are built by entry() and stored by post(); close_books() also keeps a
 * snapshot of the closed period, which TearDown hands to that check.
 */
#include "ledger/ledger_fixture.h"

#include "common/clock.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {

// Accepts the prefix followed by exactly eight digits or capitals A to F: with "JE-",
// "JE-00FF12AB" passes and "JE-00ff12ab" does not.
bool is_system_number(std::string_view number, std::string_view prefix) {
  if (number.size() != prefix.size() + 8 || number.substr(0, prefix.size()) != prefix) return false;
  for (char c : number.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void LedgerTest::SetUp() {
  CompanyDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
}

void LedgerTest::TearDown() {
  // The database is missing if the setup failed, and then there are no books to check.
  if (check_books_after && db) {
    EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr));
  }
  // Runs in either case, so the pinned date doesn't reach the next test.
  clock::set_fixed(std::nullopt);
}

double LedgerTest::balance_of(std::string_view number) {
  auto c = db->lock();
  auto st = c.prepare("SELECT current_balance FROM accounts WHERE account_number = ?1");
  // A figure no test expects stands for a failed query, an unknown account or an empty balance.
  if (!st) return -999999;
  st->bind_all(number);
  auto row = st->step();
  if (!row || !*row) return -999999;
  return st->get_real(0).value_or(-999999);
}

std::int64_t LedgerTest::add_account(std::string_view number, std::string_view name, std::int64_t type_id) {
  auto c = db->lock();
  auto st = c.prepare("INSERT INTO accounts (account_number, name, account_type_id) VALUES (?1, ?2, ?3)");
  EXPECT_TRUE(st.has_value());
  if (!st) return 0;
  st->bind_all(number, name, type_id);
  auto r = st->run();
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return c.last_insert_rowid();
}

models::JournalEntry LedgerTest::entry(std::string number, std::string date,
                                       std::initializer_list<LineSpec> lines,
                                       std::optional<std::string> source_type,
                                       std::optional<std::int64_t> source_id) {
  models::JournalEntry e;
  e.entry_number = std::move(number);
  e.entry_date = std::move(date);
  e.source_type = std::move(source_type);
  e.source_id = source_id;
  e.is_posted = true;
  // Orders count from 1.
  std::int32_t order = 0;
  for (const auto& l : lines) {
    models::JournalEntryLine line;
    line.account_id = account_id(l.account);
    line.debit_amount = l.debit;
    line.credit_amount = l.credit;
    line.description = l.description;
    line.line_order = ++order;
    e.lines.push_back(std::move(line));
  }
  return e;
}

std::int64_t LedgerTest::post(const models::JournalEntry& e) {
  auto id = ledger_service::post(*db, e);
  EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().to_string());
  return id.value_or(0);
}

void LedgerTest::close_books(std::string_view date) {
  auto r = ledger_service::close_books_through(*db, date);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // Taken after the close, so later changes can be measured against it.
  closed_snapshot = snapshot_closed_period(*db);
}

}  // namespace velquorn::test
