// Statement reconciliations: the chain of statements, the half-cent rule of finalizing, the
// worksheet and report (a credit card included), the lock on cleared entries, and concurrent
// starts.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "register/register_fixture.h"
#include "services/banking/bank_reconciliation_service.h"

namespace velquorn::test {
namespace {

// The tests act through the named commands, with `ok` for calls that must go through and `refused`
// for the text of those that must not. Only the concurrent test calls the service directly.
class Reconciliation : public RegisterTest {
 protected:
  // A finalized reconciliation that clears every listed line.
  std::int64_t reconcile(std::int64_t account, std::string_view date, double ending,
                         std::vector<std::int64_t> lines) {
    // Finalizing is refused when the figures do not tie, so `ending` must be the last finalized
    // balance plus the listed lines. On one account that means calling in date order with running
    // balances: 500 for January, then 620 once a February deposit of 120 is cleared.
    const auto id = start(account, date, ending);
    for (auto l : lines) clear(id, l);
    // After this the account has no draft, so the next start is free to go ahead, but only with a
    // later statement date.
    ok("finalize_bank_reconciliation", {{"reconciliationId", id}});
    return id;
  }
  std::string finalize_refusal(std::int64_t id) {
    return refused("finalize_bank_reconciliation", {{"reconciliationId", id}});
  }
};

// January is taken through its steps by hand so that the draft can be looked at and a second start
// tried against it; February goes through `reconcile`, and March is left a draft.
TEST_F(Reconciliation, ChainBeginsAtZeroAndEachStartFollowsTheLastFinalizedStatement) {
  const auto acct = bank_account();
  const auto jan = deposit(acct, "2024-01-10", 500);
  const auto first = ok("start_bank_reconciliation",
                        {{"bankAccountId", acct}, {"statementDate", "2024-01-31"}, {"statementEndingBalance", 500}});
  // The chain starts from nothing, not from the books: the account already holds the 500 deposit,
  // yet the first beginning balance is zero.
  EXPECT_EQ(first["beginning_balance"], 0.0);
  EXPECT_EQ(first["status"], "draft");
  EXPECT_EQ(first["owed_orientation"], false);

  // A draft blocks a second start.
  EXPECT_EQ(refused("start_bank_reconciliation",
                    {{"bankAccountId", acct}, {"statementDate", "2024-02-29"}, {"statementEndingBalance", 0}}),
            "Validation error: This account already has a reconciliation in progress. Finish or discard it first.");
  // Finishing January lifts the block that its draft put on further starts.
  clear(first["id"].get<std::int64_t>(), bank_line(jan, acct));
  ok("finalize_bank_reconciliation", {{"reconciliationId", first["id"]}});

  const auto feb_dep = deposit(acct, "2024-02-12", 120);
  // 500 carried from January plus the 120 deposit gives the 620 that lets this one finalize.
  reconcile(acct, "2024-02-29", 620, {bank_line(feb_dep, acct)});

  // The new date must be strictly later than the last finalized one: the same day is refused as
  // well as earlier days, and the message names February's date even for a day that precedes
  // January's statement too.
  for (const char* early : {"2024-02-29", "2024-02-01", "2023-12-31"}) {
    EXPECT_EQ(refused("start_bank_reconciliation",
                      {{"bankAccountId", acct}, {"statementDate", early}, {"statementEndingBalance", 0}}),
              "Validation error: Statement date must be after the last finalized reconciliation (2024-02-29).")
        << early;
  }
  const auto march = ok("start_bank_reconciliation",
                        {{"bankAccountId", acct}, {"statementDate", "2024-03-31"}, {"statementEndingBalance", 620}});
  // The beginning balance is February's ending balance, carried over without being passed in.
  EXPECT_EQ(march["beginning_balance"], 620.0);

  const auto list = ok("get_bank_reconciliations", {{"bankAccountId", acct}});
  // Two finalized statements and the open March draft are all listed, the newest statement first.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["statement_date"], "2024-03-31");
  EXPECT_EQ(list[2]["statement_date"], "2024-01-31");
  // Three starts went through, so there are three INSERT rows; the refused starts left none.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_reconciliations' AND action = 'INSERT'"), 3);
  // The two UPDATE rows match the two finalizations. Ticking a line adds no UPDATE row under this
  // table name.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_reconciliations' AND action = 'UPDATE'"), 2);
}

TEST_F(Reconciliation, StatementDateMustBeARealDayAndNothingIsWrittenOtherwise) {
  const auto acct = bank_account();
  // The shapes tried are an unpadded month and day, a day February does not have, an empty text, a
  // date without dashes, and a real day with a time after it. Each must be refused with a message
  // that speaks of the statement date.
  for (const char* bad : {"2024-3-5", "2024-02-30", "", "20240331", "2024-03-31T00:00"}) {
    EXPECT_NE(refused("start_bank_reconciliation",
                      {{"bankAccountId", acct}, {"statementDate", bad}, {"statementEndingBalance", 10}})
                  .find("Statement date"),
              std::string::npos)
        << bad;
  }
  EXPECT_EQ(count("bank_reconciliations"), 0);
  // The date here is a good one, so the refusal can only come from the account that does not
  // exist.
  EXPECT_EQ(refused("start_bank_reconciliation",
                    {{"bankAccountId", 999}, {"statementDate", "2024-01-31"}, {"statementEndingBalance", 10}}),
            "Not found: bank account 999 not found");
  EXPECT_EQ(count("bank_reconciliations"), 0);
}

// One deposit of 100 is cleared against four statement endings, so the difference is simply the
// ending less 100.
TEST_F(Reconciliation, FinalizeAllowsHalfACentAndNamesTheRoundedDifferenceOtherwise) {
  const auto acct = bank_account();
  const auto line = bank_line(deposit(acct, "2024-01-10", 100), acct);
  struct Case {
    double ending;
    const char* refusal;  // nullptr: finalizes
  };
  // 100.004 is off by 0.004 and 99.995 by half a cent, so both finalize. 100.006 is off by 0.006,
  // shown as 0.01. 96.544 is off by -3.456, shown as -3.46: the sign is that of the statement less
  // the cleared balance.
  const Case cases[] = {
      {100.004, nullptr},
      {99.995, nullptr},
      {100.006, "0.01"},
      {96.544, "-3.46"},
  };
  for (const auto& c : cases) {
    const auto id = start(acct, "2024-01-31", c.ending);
    clear(id, line);
    if (!c.refusal) {
      ok("finalize_bank_reconciliation", {{"reconciliationId", id}});
      // Reopening puts the finalized case back to a draft, so both branches reach the delete below
      // in the same state.
      ok("reopen_bank_reconciliation", {{"reconciliationId", id}});
    } else {
      EXPECT_EQ(finalize_refusal(id),
                std::string("Validation error: Can't finalize: the cleared balance is off by ") + c.refusal +
                    " from the statement ending balance. Clear or un-clear items until the difference is $0.00.")
          << c.ending;
      // A refused finalize changes nothing: the reconciliation stays a draft that can still be
      // worked on.
      EXPECT_EQ(text("SELECT status FROM bank_reconciliations WHERE id = ?1", id), "draft");
    }
    // Each round must remove its reconciliation. One left as a draft would block the next start,
    // and one left finalized would refuse the same statement date.
    ok("delete_bank_reconciliation", {{"reconciliationId", id}});
    // The tick goes with its reconciliation, which frees the deposit's line to be cleared again in
    // the next round.
    EXPECT_EQ(count("bank_reconciliation_items"), 0);
  }
}

// January takes the opening deposit, February has two lines of its own, and a March check lies
// past the statement, so each reason for a line to be listed or left out is present.
TEST_F(Reconciliation, WorksheetListsOnlyTheUnclaimedLinesUpToTheStatementDate) {
  const auto acct = bank_account();
  const auto opening = deposit(acct, "2024-01-05", 1000);
  const auto jan = reconcile(acct, "2024-01-31", 1000, {bank_line(opening, acct)});
  const auto dep = deposit(acct, "2024-02-10", 250);
  const auto chk = check(acct, "2024-02-29", 75.25);
  check(acct, "2024-03-01", 40);  // after the statement date

  // 1174.75 is the 1000 carried from January plus 250 less 75.25.
  const auto id = start(acct, "2024-02-29", 1174.75);
  auto sheet = ok("get_reconciliation_worksheet", {{"reconciliationId", id}});
  ASSERT_EQ(sheet["lines"].size(), 2u);  // the January line belongs to the January statement
  EXPECT_EQ(sheet["lines"][0]["amount"], 250.0);
  EXPECT_EQ(sheet["lines"][1]["amount"], -75.25);
  // The statement date itself is included: a check dated 2024-02-29 is on the sheet, one dated the
  // day after is not.
  EXPECT_EQ(sheet["lines"][1]["entry_date"], "2024-02-29");
  // The book balance stops at the statement date as well; with the March check of 40 it would be
  // 1134.75.
  EXPECT_EQ(sheet["book_balance"], 1174.75);
  // With nothing ticked yet, the cleared balance is the beginning balance alone.
  EXPECT_EQ(sheet["cleared_balance"], 1000.0);

  clear(id, bank_line(dep, acct));
  // The reply to a tick is the worksheet after it, so no second request is needed.
  sheet = parsed_reply(clear(id, bank_line(chk, acct)));
  EXPECT_EQ(sheet["cleared_deposits"], 250.0);
  // Payments are totalled as a positive figure, although the line itself shows -75.25.
  EXPECT_EQ(sheet["cleared_payments"], 75.25);
  EXPECT_DOUBLE_EQ(sheet["cleared_balance"].get<double>(), 1174.75);
  EXPECT_NEAR(sheet["difference"].get<double>(), 0.0, 1e-9);

  // Clearing twice keeps one item; un-clearing a line that is not cleared is no error.
  clear(id, bank_line(dep, acct));
  // There are still two items, the deposit and the check, after the deposit was ticked a second
  // time.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_reconciliation_items WHERE reconciliation_id = ?1", id), 2);
  // This writes a new check of 1.00 inside the statement period and un-clears it at once. It was
  // never cleared, so the call changes no tick, but from here on the sheet has an outstanding
  // line.
  clear(id, bank_line(check(acct, "2024-02-20", 1), acct), false);

  // A line cleared elsewhere, or no line at all, is refused.
  for (std::int64_t line : {bank_line(opening, acct), std::int64_t{987654}}) {
    // The January deposit and an id that belongs to no line get the same refusal, so the message
    // does not tell the two apart.
    EXPECT_EQ(refused("set_reconciliation_line_cleared",
                      {{"reconciliationId", id}, {"journalEntryLineId", line}, {"cleared", true}}),
              "Validation error: That transaction is already cleared in another reconciliation.");
  }
  // The finalized state is what refuses here: the call only asks to un-clear a line that January
  // never held.
  EXPECT_EQ(refused("set_reconciliation_line_cleared",
                    {{"reconciliationId", jan}, {"journalEntryLineId", bank_line(dep, acct)}, {"cleared", false}}),
            "Validation error: This reconciliation is finalized and can no longer be edited.");
  // The 1.00 check stays outstanding and the report ties out to the book balance.
  EXPECT_TRUE(ok("set_reconciliation_line_cleared",
                 {{"reconciliationId", id}, {"journalEntryLineId", bank_line(chk, acct)}, {"cleared", true}})
                  .is_object());
  auto sheet_now = ok("get_reconciliation_worksheet", {{"reconciliationId", id}});
  // An uncleared check does not disturb the difference, which sets the statement against cleared
  // lines only.
  EXPECT_NEAR(sheet_now["difference"].get<double>(), 0.0, 1e-9);
  ok("finalize_bank_reconciliation", {{"reconciliationId", id}});
  const auto report = ok("get_reconciliation_report", {{"reconciliationId", id}});
  EXPECT_EQ(report["bank_account_name"], "Operating");
  // Only the 1.00 check is outstanding; the March check of 40 is dated after the statement and is
  // left out of the report.
  ASSERT_EQ(report["outstanding_checks"].size(), 1u);
  EXPECT_EQ(report["outstanding_checks_total"], 1.0);
  EXPECT_EQ(report["deposits_in_transit"].size(), 0u);
  // The bank's 1174.75 less the outstanding 1.00 gives 1173.75, which is also the book balance
  // with the new check in it.
  EXPECT_DOUBLE_EQ(report["adjusted_bank_balance"].get<double>(), report["book_balance"].get<double>());
}

// Five entries cover the cases: matched, matched and confirmed, left alone, matched to a bank line
// dated after the statement, and created by categorizing a bank line.
TEST_F(Reconciliation, LinesTheBankFeedMatchedOrCategorizedStartCleared) {
  const auto acct = bank_account();
  const auto other = bank_account("Reserve", "1020", "savings");
  const auto matched = deposit(acct, "2024-01-10", 500);
  const auto confirmed = check(acct, "2024-01-12", 80);
  const auto open = deposit(acct, "2024-01-20", 40);
  // The entry is dated inside January, so the worksheet lists it, but its bank line is dated
  // 2024-02-02 and so it must not start cleared.
  const auto late = deposit(acct, "2024-01-30", 10);  // the bank had it only in February
  const auto elsewhere = deposit(other, "2024-01-11", 7);
  const auto lines = ok("import_bank_transactions",
                        {{"bankAccountId", acct},
                         {"transactions",
                          {{{"date", "2024-01-10"}, {"description", "Deposit"}, {"amount", 500}},
                           {{"date", "2024-01-13"}, {"description", "Check 1"}, {"amount", -80}},
                           {{"date", "2024-02-02"}, {"description", "Late deposit"}, {"amount", 10}},
                           {{"date", "2024-01-25"}, {"description", "Service fee"}, {"amount", -15}}}}});
  ASSERT_EQ(lines["imported"], 4);
  // Finds a bank line by its description, so the four imported descriptions must stay distinct.
  const auto line = [&](const char* description) {
    return integer(fmt::format("SELECT id FROM bank_transactions WHERE description = '{}'", description));
  };
  ok("match_bank_transaction", {{"transactionId", line("Deposit")}, {"journalEntryId", matched}});
  ok("match_bank_transaction", {{"transactionId", line("Check 1")}, {"journalEntryId", confirmed}});
  ok("reconcile_bank_transaction", {{"transactionId", line("Check 1")}});
  ok("match_bank_transaction", {{"transactionId", line("Late deposit")}, {"journalEntryId", late}});
  ok("categorize_bank_transaction", {{"request", {{"bank_transaction_id", line("Service fee")},
                                                  {"category_account_id", ledger("6400")}}}});
  // Categorizing wrote a journal entry of its own; its id is read back from the bank line so that
  // the worksheet can be checked for it.
  const auto fee = integer(fmt::format("SELECT matched_journal_entry_id FROM bank_transactions WHERE id = {}",
                                       line("Service fee")));

  // 405 is what the three precleared lines come to: 500 less 80 less 15.
  const auto id = start(acct, "2024-01-31", 405);
  auto sheet = ok("get_reconciliation_worksheet", {{"reconciliationId", id}});
  std::map<std::int64_t, bool> cleared;
  for (const auto& l : sheet["lines"]) cleared[l["journal_entry_id"].get<std::int64_t>()] = l["cleared"];
  // Comparing whole maps also proves that nothing else is listed, the other account's deposit
  // included.
  EXPECT_EQ(cleared, (std::map<std::int64_t, bool>{
                         {matched, true}, {confirmed, true}, {open, false}, {late, false}, {fee, true}}));
  EXPECT_DOUBLE_EQ(sheet["cleared_balance"].get<double>(), 405);
  EXPECT_NEAR(sheet["difference"].get<double>(), 0.0, 1e-9);
  // The other account's reconciliation takes none of this account's lines, and a tick can be taken
  // back.
  const auto reserve = start(other, "2024-01-31", 7);
  // That account's deposit was never matched to a bank line, so its draft starts with no ticks at
  // all.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_reconciliation_items WHERE reconciliation_id = ?1", reserve), 0);
  (void)elsewhere;
  sheet = parsed_reply(clear(id, bank_line(matched, acct), false));
  // Taking back the 500 leaves only the two payments: -80 and -15.
  EXPECT_DOUBLE_EQ(sheet["cleared_balance"].get<double>(), -95);
}

// With `changesOnly` a tick answers just its line and the totals. The full worksheet is fetched
// after each tick and must agree, so the short reply cannot drift from the long one.
TEST_F(Reconciliation, ATickAnswersItsLineAndTheFootAsTheWholeWorksheetShowsThem) {
  const auto acct = bank_account();
  const auto opening = deposit(acct, "2024-01-05", 1000);
  reconcile(acct, "2024-01-31", 1000, {bank_line(opening, acct)});
  const auto dep = bank_line(deposit(acct, "2024-02-10", 250.1), acct);
  const auto chk = bank_line(check(acct, "2024-02-11", 75.25), acct);
  const auto fee = bank_line(write(entry(acct, "withdrawal", "2024-02-28", 0.35)), acct);
  const auto later = bank_line(check(acct, "2024-03-02", 40), acct);  // after the statement
  // All three February lines together reach the ending: 1000 + 250.1 - 75.25 - 0.35 = 1174.5.
  const auto id = start(acct, "2024-02-29", 1174.5);

  const struct {
    std::int64_t line;
    bool cleared;
  } ticks[] = {{dep, true}, {chk, true}, {fee, true}, {chk, false}, {later, true}, {dep, false}, {fee, false}};
  // The ticks build on one another, so the order matters: the third brings the cleared balance to
  // 1174.5, and the fourth takes the check back, giving 1249.75.
  for (const auto& t : ticks) {
    SCOPED_TRACE(fmt::format("line {} cleared {}", t.line, t.cleared));
    const json tick = ok("set_reconciliation_line_cleared", {{"reconciliationId", id},
                                                              {"journalEntryLineId", t.line},
                                                              {"cleared", t.cleared},
                                                              {"changesOnly", true}});
    const json sheet = ok("get_reconciliation_worksheet", {{"reconciliationId", id}});
    // Stays null when the sheet does not list the line, as for the March check. The tick is
    // accepted all the same and must then answer a null line.
    json shown;
    for (const auto& l : sheet["lines"])
      if (l["journal_entry_line_id"] == t.line) shown = l;
    EXPECT_EQ(tick["line"], shown);
    if (!shown.is_null()) { EXPECT_EQ(tick["line"]["cleared"], t.cleared); }
    // These are compared exactly, with no tolerance, so both replies must arrive at the same
    // figures to the last digit even with amounts such as 250.1 and 0.35.
    for (const char* figure : {"cleared_deposits", "cleared_payments", "cleared_balance", "difference", "book_balance"})
      EXPECT_EQ(tick[figure], sheet[figure]) << figure;
    std::int64_t cleared_lines = 0;
    for (const auto& l : sheet["lines"]) cleared_lines += l["cleared"].get<bool>() ? 1 : 0;
    // The count covers only lines the sheet shows as cleared, so ticking the March check does not
    // raise it.
    EXPECT_EQ(tick["cleared_count"], cleared_lines);
    EXPECT_FALSE(tick.contains("lines"));
  }
  // Asked whole, the tick still answers the worksheet.
  const json whole = parsed_reply(clear(id, dep));
  EXPECT_EQ(whole, ok("get_reconciliation_worksheet", {{"reconciliationId", id}}));
  EXPECT_DOUBLE_EQ(whole["cleared_deposits"].get<double>(), 250.1);
}

// The user enters what is owed as a positive number, while the ledger keeps a debt as negative.
// Every figure answered here is in the ledger's sense.
TEST_F(Reconciliation, CreditCardBalancesAreKeptInTheLedgersSense) {
  const auto card = bank_account("Visa", "2100", "credit_card");
  const auto first_charge = write(entry(card, "withdrawal", "2024-01-10", 460));
  const auto jan = ok("start_bank_reconciliation",
                      {{"bankAccountId", card}, {"statementDate", "2024-01-31"}, {"statementEndingBalance", 460}});
  // The 460 owed was entered as 460 and is kept as -460, the same sign as the charge on the books,
  // so the two can tie.
  EXPECT_EQ(jan["statement_ending_balance"], -460.0);
  EXPECT_EQ(jan["owed_orientation"], true);
  clear(jan["id"].get<std::int64_t>(), bank_line(first_charge, card));
  ok("finalize_bank_reconciliation", {{"reconciliationId", jan["id"]}});

  const auto c40 = write(entry(card, "withdrawal", "2024-02-10", 40));
  write(entry(card, "withdrawal", "2024-02-12", 25));
  // 500 is again the amount owed: 460 carried over plus the 40 charge. The charge of 25 is left
  // unticked to become outstanding.
  const auto feb = start(card, "2024-02-29", 500);
  const json sheet = parsed_reply(clear(feb, bank_line(c40, card)));
  EXPECT_EQ(sheet["reconciliation"]["beginning_balance"], -460.0);
  EXPECT_EQ(sheet["cleared_payments"], 40.0);
  // -460 less the 40 charge is -500, which equals the stored statement ending, hence no
  // difference.
  EXPECT_EQ(sheet["cleared_balance"], -500.0);
  EXPECT_EQ(sheet["difference"], 0.0);
  ok("finalize_bank_reconciliation", {{"reconciliationId", feb}});
  const auto report = ok("get_reconciliation_report", {{"reconciliationId", feb}});
  ASSERT_EQ(report["outstanding_checks"].size(), 1u);
  EXPECT_EQ(report["outstanding_checks_total"], 25.0);
  // -500 less the outstanding 25 is -525, the same as the three charges on the books: 460, 40 and
  // 25.
  EXPECT_EQ(report["adjusted_bank_balance"], -525.0);
  EXPECT_EQ(report["book_balance"], -525.0);

  // A card in credit is entered negative and stored positive.
  const auto march = ok("start_bank_reconciliation",
                        {{"bankAccountId", card}, {"statementDate", "2024-03-31"}, {"statementEndingBalance", -20}});
  EXPECT_EQ(march["statement_ending_balance"], 20.0);
  // The orientation follows the account's type when loaded.
  exec("UPDATE bank_accounts SET account_type = 'checking'");
  // The newest statement comes first, so this reads the March draft, which was started while the
  // account was still a card.
  EXPECT_EQ(ok("get_bank_reconciliations", {{"bankAccountId", card}})[0]["owed_orientation"], false);
}

// Each beginning balance rests on the statement before it, so undoing one out of order would leave
// the later ones standing on a figure that is gone.
TEST_F(Reconciliation, OnlyTheLatestFinalizedOneIsReopenedOrDeleted) {
  const auto acct = bank_account();
  const auto a = reconcile(acct, "2024-01-31", 100, {bank_line(deposit(acct, "2024-01-10", 100), acct)});
  // 150 is the 100 carried from `a` plus the new 50.
  const auto b = reconcile(acct, "2024-02-29", 150, {bank_line(deposit(acct, "2024-02-10", 50), acct)});
  const std::string not_latest =
      "Validation error: Only the most recent finalized reconciliation can be reopened or undone. To go further "
      "back, reopen and discard the later ones first.";
  EXPECT_EQ(refused("reopen_bank_reconciliation", {{"reconciliationId", a}}), not_latest);
  EXPECT_EQ(refused("delete_bank_reconciliation", {{"reconciliationId", a}}), not_latest);
  EXPECT_EQ(refused("finalize_bank_reconciliation", {{"reconciliationId", b}}),
            "Validation error: This reconciliation is already finalized.");

  const auto reopened = ok("reopen_bank_reconciliation", {{"reconciliationId", b}});
  EXPECT_EQ(reopened["status"], "draft");
  EXPECT_TRUE(reopened["finalized_at"].is_null());
  // Reopening keeps the ticks, which is why the reconciliation can be finalized again further down
  // without clearing anything.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_reconciliation_items WHERE reconciliation_id = ?1", b), 1);
  EXPECT_EQ(refused("reopen_bank_reconciliation", {{"reconciliationId", b}}),
            "Validation error: This reconciliation is already in progress.");
  // With b a draft, a is the latest finalized but b's beginning balance rests on it.
  EXPECT_EQ(refused("reopen_bank_reconciliation", {{"reconciliationId", a}}),
            "Validation error: Discard the in-progress reconciliation first \u2014 its beginning balance is "
            "based on this one.");
  EXPECT_FALSE(ok("finalize_bank_reconciliation", {{"reconciliationId", b}})["finalized_at"].is_null());

  // Notes change only while a draft.
  EXPECT_TRUE(ok("set_reconciliation_notes", {{"reconciliationId", b}, {"notes", "late"}}).is_null());
  // Setting notes on a finalized reconciliation answers as if it had worked, but nothing is
  // stored; a caller cannot tell from the reply.
  EXPECT_FALSE(text("SELECT notes FROM bank_reconciliations WHERE id = ?1", b).has_value());

  // The latest finalized reconciliation can be deleted directly, without reopening it first.
  EXPECT_TRUE(ok("delete_bank_reconciliation", {{"reconciliationId", b}}).is_null());
  // The item left is the one tick of `a`; the tick of `b` went with it.
  EXPECT_EQ(count("bank_reconciliation_items"), 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_reconciliations' AND action = 'DELETE'"), 1);
  // With `b` gone, `a` is the latest, so the delete refused earlier now goes through.
  ok("delete_bank_reconciliation", {{"reconciliationId", a}});
  EXPECT_EQ(count("bank_reconciliations"), 0);

  EXPECT_EQ(ok("get_bank_reconciliations", {{"bankAccountId", acct}}), json::array());
  // An account without reconciliations answers an empty list, but an account that does not exist
  // is refused.
  EXPECT_EQ(refused("get_bank_reconciliations", {{"bankAccountId", 999}}), "Not found: bank account 999 not found");
  EXPECT_EQ(refused("get_reconciliation_worksheet", {{"reconciliationId", 999}}),
            "Not found: reconciliation 999 not found");
}

TEST_F(Reconciliation, ACheckClearedInAFinalizedReconciliationKeepsItsFigures) {
  const auto acct = bank_account();
  const auto chk = check(acct, "2024-01-10", 80, {{"payee", "Acme"}, {"memo", "rent"}});
  const auto line = bank_line(chk, acct);
  // The account has no other money, so the statement ends at -80, the check alone.
  reconcile(acct, "2024-01-31", -80, {line});

  // Texts may change: the line keeps its id and stays cleared.
  ok("update_bank_register_entry",
     {{"journalEntryId", chk}, {"entry", entry(acct, "check", "2024-01-10", 80, {{"payee", "Acme"}, {"memo", "June rent"}})}});
  // The edit must update the bank line in place. If it were written anew under another id, the
  // finalized reconciliation would lose the line it cleared.
  EXPECT_EQ(bank_line(chk, acct), line);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", chk), "Check \u2014 Acme (June rent)");
  EXPECT_TRUE(ok("get_bank_register_entry", {{"journalEntryId", chk}})["reconciled"].get<bool>());

  const std::string locked =
      "Validation error: This entry has a line that's part of a finalized bank reconciliation, so its accounts, "
      "amounts, and date are locked. Reverse the entry (or reopen the reconciliation) to change them. You can "
      "still edit the memo.";
  // One edit changes only the amount by a dollar, the other only the date by a day. Both also
  // change the payee, to show whether part of a refused edit gets through.
  for (const auto& changed : {entry(acct, "check", "2024-01-10", 81, {{"payee", "Other"}}),
                              entry(acct, "check", "2024-01-11", 80, {{"payee", "Other"}})}) {
    EXPECT_EQ(refused("update_bank_register_entry", {{"journalEntryId", chk}, {"entry", changed}}), locked);
  }
  // The payee is still the old one, so the edit is refused as a whole, the otherwise allowed text
  // included.
  EXPECT_EQ(text("SELECT payee FROM bank_register_details WHERE journal_entry_id = ?1", chk), "Acme");
  EXPECT_EQ(refused("void_check", {{"request", {{"kind", "register"}, {"id", chk}, {"void_date", "2024-02-01"}}}}),
            "Validation error: Check \u2014 Acme (June rent) cleared the bank in a finalized reconciliation, so it "
            "can't be voided. If the money came back, record it as a deposit.");

  // A categorized bank line whose entry cleared cannot be unmatched.
  exec("INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount, "
       "reconciliation_status) VALUES (" + std::to_string(acct) + ", '2024-02-03', 'Fee', -5, 'unreconciled')");
  const auto bank_txn = integer("SELECT MAX(id) FROM bank_transactions");
  // The reply is the bare id of the journal entry written for the bank line.
  const auto fee = ok("categorize_bank_transaction",
                      {{"request", {{"bank_transaction_id", bank_txn}, {"category_account_id", ledger("6700")}}}});
  // -85 is the -80 carried over less the fee of 5. The categorized line may already start cleared;
  // ticking it again does no harm.
  reconcile(acct, "2024-02-29", -85, {bank_line(fee.get<std::int64_t>(), acct)});
  EXPECT_NE(refused("unmatch_bank_transaction", {{"transactionId", bank_txn}}).find("finalized reconciliation"),
            std::string::npos);
  // The refused unmatch must also leave the journal entry that categorizing wrote.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", fee.get<std::int64_t>()), 1);
}

// Eight threads start the same account and date at once. The check for an open draft and the
// insert must act as one step, or two threads could both find no draft and both write one.
TEST_F(Reconciliation, ConcurrentStartsLeaveOneDraft) {
  const auto acct = bank_account();
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // The result counts as true only for a start that went through. The counter is atomic
      // because the threads share it.
      if (bank_reconciliation_service::begin_reconciliation(*db, acct, "2024-01-31", 0)) ++started;
    });
  // Joining first makes the count final and keeps the variables captured by reference alive while
  // the threads use them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(started.load(), 1);
  // The table is checked too, so that a losing start which failed after writing its row would also
  // be caught.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_reconciliations WHERE status = 'draft'"), 1);
}

}  // namespace
}  // namespace velquorn::test
