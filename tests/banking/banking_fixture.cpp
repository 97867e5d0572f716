/*
 * Prepares the bank tests' database and clock, gives them rows to work on and checks the books at
 * the end. SetUp has to register the bank commands before it freezes the table, and bank_account
 * depends on them, as it goes through create_bank_account. add_line writes to bank_transactions
 * directly, so tests can store statuses no command has checked.
 */
#include "banking/banking_fixture.h"

#include "commands/banking/bank_commands.h"
#include "common/clock.h"
#include "db/database.h"

namespace velquorn::test {

void BankingTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_bank_commands(table);
  table.freeze();
}

void BankingTest::TearDown() {
  // A SetUp that failed can leave no database to check. The clock is released regardless, or the
  // fixed time would reach later tests.
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  clock::set_fixed(std::nullopt);
}

std::int64_t BankingTest::bank_account(std::string_view name, std::string_view ledger) {
  auto stored = ok("create_bank_account",
                   {{"account",
                     {{"name", name},
                      {"account_type", "checking"},
                      {"ledger_account_id", account_id(*db, ledger)},
                      {"current_balance", 0}}}});
  // An unexpected reply gives 0 and does not throw while reading the id.
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

std::int64_t BankingTest::add_line(std::int64_t account, std::string_view date, double amount,
                                   std::string_view description, std::string_view status,
                                   std::optional<std::string> payee,
                                   std::optional<std::string> memo) {
  auto conn = db->lock();
  auto st = conn.prepare(
      "INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount, "
      "reconciliation_status, payee, memo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  EXPECT_TRUE(st) << st.error().message;
  // An unprepared statement cannot be bound, so the answer is -1, which is no row's id.
  if (!st) return -1;
  st->bind_all(account, date, description, amount, status, payee, memo);
  auto r = st->run();
  EXPECT_TRUE(r) << r.error().message;
  return conn.last_insert_rowid();
}

}  // namespace velquorn::test
