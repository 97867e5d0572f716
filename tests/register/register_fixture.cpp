/*
 * Drives the bank, reconciliation and register commands for tests as a caller would, through the
 * command table, and reads results back from the books. SetUp fills that table and freezes it; the
 * helpers then build JSON arguments and pass them to ok or ok_text. Ids chain the calls:
 * bank_account gives the account for check, deposit and start, the entry id they write leads
 * through bank_line to a journal line, and clear ticks that line in a reconciliation.
 */
#include "register/register_fixture.h"

#include <cmath>
#include <vector>

#include "commands/banking/bank_commands.h"
#include "commands/banking/bank_register_commands.h"
#include "commands/banking/reconciliation_commands.h"
#include "common/clock.h"
#include "common/money.h"
#include "db/database.h"
#include "services/banking/register_listing.h"
#include "support/sql_query.h"

namespace velquorn::test {

void RegisterTest::SetUp() {
  CommandDbTest::SetUp();
  // A failed assertion returns from here at once, leaving the table unfilled.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_bank_commands(table);
  register_reconciliation_commands(table);
  register_bank_register_commands(table);
  table.freeze();
}

bool RegisterTest::set_up_from(SeededCompany& seed) {
  start_from = seed.file();
  // The qualified call skips virtual dispatch, so a derived fixture's own SetUp, which may write
  // entries, does not run on top of the copied books.
  RegisterTest::SetUp();
  return seed.made();
}

void RegisterTest::TearDown() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, when there may be no database to
  // check.
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  // The fixed clock outlives the fixture object, so it is released here for whatever test follows.
  clock::set_fixed(std::nullopt);
}

std::int64_t RegisterTest::ledger(std::string_view number) { return account_id(*db, number); }

json RegisterTest::whole_register(std::int64_t account) {
  std::vector<models::RegisterLine> lines;
  const auto walked = bank_register_service::each_register_line(
      *db, account, [&](models::RegisterLine&& l, std::int64_t) { lines.push_back(std::move(l)); });
  EXPECT_TRUE(walked.has_value());
  std::int64_t running = 0;
  // Lines arrive newest first, so the sum runs backwards from the oldest: a 75.00 deposit followed
  // by an 11.00 payment gives 7500, then 6400 cents, stored as 64.00.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    // Rounding each amount to whole cents keeps binary fractions out of the sum: 0.29 * 100 falls
    // just below 29, and truncation would lose a cent.
    running += std::llround(it->deposit * 100) - std::llround(it->payment * 100);
    it->balance = money::from_cents(running);
  }
  json whole = json::array();
  for (const auto& l : lines) whole.push_back(l);
  return whole;
}

models::JournalEntryLine RegisterTest::journal_line(std::string_view number, double debit, double credit,
                                                   std::int32_t order, std::optional<std::string> description) {
  models::JournalEntryLine l;
  l.account_id = ledger(number);
  l.debit_amount = debit;
  l.credit_amount = credit;
  l.line_order = order;
  l.description = std::move(description);
  return l;
}

std::int64_t RegisterTest::bank_account(std::string_view name, std::string_view ledger_number,
                                        std::string_view type) {
  auto stored = ok("create_bank_account", {{"account",
                                            {{"name", name},
                                             {"account_type", type},
                                             {"ledger_account_id", ledger(ledger_number)},
                                             {"current_balance", 0}}}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

json RegisterTest::entry(std::int64_t account, std::string_view type, std::string_view date, double amount,
                         json extra) {
  json e = {{"bank_account_id", account}, {"entry_type", type}, {"date", date}, {"amount", amount}};
  if (type == "check" || type == "withdrawal") e["category_account_id"] = ledger("6200");
  if (type == "deposit") e["category_account_id"] = ledger("4000");
  // Merged last, so a test's own category_account_id replaces the default chosen above.
  for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
  return e;
}

std::int64_t RegisterTest::write(const json& e) {
  auto id = ok("create_bank_register_entry", {{"entry", e}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t RegisterTest::check(std::int64_t account, std::string_view date, double amount, json extra) {
  return write(entry(account, "check", date, amount, std::move(extra)));
}

std::int64_t RegisterTest::deposit(std::int64_t account, std::string_view date, double amount, json extra) {
  return write(entry(account, "deposit", date, amount, std::move(extra)));
}

// An entry with two lines on the bank's ledger account yields the one with the lower id, whatever
// their line_order.
std::int64_t RegisterTest::bank_line(std::int64_t entry_id, std::int64_t account) {
  return integer(
      "SELECT jel.id FROM journal_entry_lines jel JOIN bank_accounts ba ON ba.ledger_account_id = "
      "jel.account_id WHERE jel.journal_entry_id = ?1 AND ba.id = ?2 ORDER BY jel.id LIMIT 1",
      entry_id, account);
}

std::int64_t RegisterTest::start(std::int64_t account, std::string_view date, double ending) {
  auto r = ok("start_bank_reconciliation",
              {{"bankAccountId", account}, {"statementDate", date}, {"statementEndingBalance", ending}});
  // An id of 0 stands for a reply without an integer id.
  return r.is_object() && r["id"].is_number_integer() ? r["id"].get<std::int64_t>() : 0;
}

std::string RegisterTest::clear(std::int64_t reconciliation, std::int64_t line, bool cleared) {
  return ok_text("set_reconciliation_line_cleared",
                 {{"reconciliationId", reconciliation}, {"journalEntryLineId", line}, {"cleared", cleared}});
}

}  // namespace velquorn::test
