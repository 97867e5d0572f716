// Reissuing a printed paycheck: the old check voided in an entry of its own whose second line is
// the new check, the old number kept used on its bank account, the guards, and printing the
// replacement afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"
#include "services/banking/register_check_service.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

// Two employees on one processed run, both printed from one bank account, so a test starts with
// Ann holding check 1001 and Bo holding 1002. A reissue of one can then be checked against numbers
// that the other holds or has given up.
class PaycheckReissues : public PayrollTest {
 protected:
  // Receives the PDFs that print_paychecks writes; the tests judge the command's answer and the
  // database rows, not the files.
  TempDir dir;
  // Row ids filled by SetUp. The fixture's helpers return 0 when a create command gives no id, so
  // a 0 here points at a failed setup.
  std::int64_t ann = 0, bo = 0, run = 0, bank = 0;

  // The base SetUp has to come first, since it registers the commands that the rest of this method
  // calls. The run must be processed and then printed before a test begins, because
  // reissue_paycheck refuses both a draft run and pay that wasn't printed as a check.
  void SetUp() override {
    PayrollTest::SetUp();
    ann = employee({{"first_name", "Ann"}});
    bo = employee({{"first_name", "Bo"}});
    run = processed_run({ann, bo});
    bank = bank_account();
    ok("print_paychecks", {{"request", {{"pay_run_id", run}, {"bank_account_id", bank},
                                        {"employee_ids", {ann, bo}}, {"first_check_number", "1001"}}},
                           {"filePath", (dir / "checks.pdf").string()}});
  }
  // Builds the request with a date one week after the pay date of 2026-03-13. A null reason leaves
  // the key out altogether, so tests that give no reason also cover a request without that field.
  static json reissue_of(std::int64_t run_id, std::int64_t employee_id, std::string number,
                         std::string date = "2026-03-20", json reason = nullptr) {
    json r = {{"pay_run_id", run_id}, {"employee_id", employee_id}, {"new_check_number", number},
              {"date", date}};
    if (!reason.is_null()) r["reason"] = reason;
    return r;
  }
  json reissue(json req) { return ok("reissue_paycheck", {{"request", req}}); }
  // Returns the refusal's full text, so a test can compare the exact wording and not just the fact
  // of failure.
  std::string refused_reissue(json req) { return refused("reissue_paycheck", {{"request", req}}); }
  // Reads from the fixture's own run only; an amount on another run of the same employee is not
  // seen here.
  double net_pay(std::int64_t employee_id) {
    return real(fmt::format("SELECT net_pay FROM payroll_items WHERE pay_run_id = {} AND employee_id = {}",
                            run, employee_id));
  }
  // Flattens the journal lines, the number of reissues and the check fields of the paychecks into
  // one string, so a single comparison before and after shows whether a refused command wrote
  // something. The COALESCE calls matter: in SQLite joining NULL to text gives NULL, and
  // group_concat skips NULLs, so an unprinted paycheck would drop out of the snapshot. An empty
  // table gives NULL as a whole, which value_or turns into an empty string.
  std::string books_state() {
    return text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || account_id || ':' || "
                "debit_amount || ':' || credit_amount AS x FROM journal_entry_lines ORDER BY id)")
               .value_or("") +
           "|" + std::to_string(count("paycheck_reissues")) + "|" +
           text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || COALESCE(check_number, '-') "
                "|| ':' || COALESCE(check_line_id, '-') || ':' || COALESCE(check_printed_at, '-') AS x "
                "FROM payroll_items ORDER BY id)").value_or("");
  }
};

TEST_F(PaycheckReissues, TheOldCheckIsVoidedAndTheNewOneTakesItsPlace) {
  // Amount, balance and item id are read before the reissue, so the later comparisons rest on
  // figures the command had no chance to change.
  const double amount = net_pay(ann);
  const double bank_before = real("SELECT current_balance FROM accounts WHERE account_number = '1000'");
  const std::int64_t item = paycheck_of(run, ann);
  // The number and the reason carry stray spaces on purpose; the answer, the memo and the stored
  // reason below must all show them trimmed.
  const json r = reissue(reissue_of(run, ann, " 1050 ", "2026-03-20", "  Lost in the mail "));
  // Comparing whole JSON objects also fails on an extra or missing key, so this pins the shape of
  // the answer as well as its values.
  EXPECT_EQ(r, json({{"payroll_item_id", item}, {"employee_id", ann}, {"employee_name", "Ann Stone"},
                     {"check_number", "1050"}, {"bank_account_id", bank}, {"amount", amount}}));
  // No WHERE is needed, as this test has made exactly one reissue.
  const std::int64_t entry = integer("SELECT journal_entry_id FROM paycheck_reissues");
  EXPECT_EQ(text(fmt::format("SELECT description FROM journal_entries WHERE id = {}", entry)),
            fmt::format("Reissue paycheck #1001 as #1050 \u2014 Ann Stone, Pay Run {}",
                        text(fmt::format("SELECT pay_run_number FROM pay_runs WHERE id = {}", run)).value_or("")));
  EXPECT_TRUE(text(fmt::format("SELECT entry_number FROM journal_entries WHERE id = {}", entry))->starts_with("JE-"));
  // The entry's source is the paycheck's own row, not the run or the reissue record, and its date
  // is the reissue date, not the pay date.
  EXPECT_EQ(text(fmt::format("SELECT source_type || ' ' || source_id || ' ' || entry_date FROM "
                             "journal_entries WHERE id = {}",
                             entry)),
            fmt::format("paycheck_reissue {} 2026-03-20", item));
  // Line 1 gives the old check's amount back, line 2 is the new check: both on the bank's ledger
  // account, whose balance does not move.
  EXPECT_EQ(text(fmt::format("SELECT group_concat(x, '|') FROM (SELECT a.account_number || ';' || "
                             "printf('%.2f', l.debit_amount) || ';' || printf('%.2f', l.credit_amount) || ';' || "
                             "l.description AS x FROM journal_entry_lines l JOIN accounts a ON a.id = "
                             "l.account_id WHERE l.journal_entry_id = {} ORDER BY l.line_order)",
                             entry)),
            fmt::format("1000;{0:.2f};0.00;VOID: Paycheck #1001 \u2014 Ann Stone (Lost in the mail; reissued "
                        "as #1050)|1000;0.00;{0:.2f};Paycheck #1050 \u2014 Ann Stone",
                        amount));
  // The debit and the credit are the same amount on the same ledger account, so they cancel out.
  EXPECT_NEAR(real("SELECT current_balance FROM accounts WHERE account_number = '1000'"), bank_before, 1e-9);
  EXPECT_EQ(integer(fmt::format("SELECT check_line_id FROM payroll_items WHERE id = {}", item)),
            integer(fmt::format("SELECT id FROM journal_entry_lines WHERE journal_entry_id = {} AND line_order = 2", entry)));
  // The printed time is cleared because the replacement has a number but hasn't been printed yet.
  EXPECT_EQ(integer(fmt::format("SELECT check_printed_at IS NULL FROM payroll_items WHERE id = {}", item)), 1);
  EXPECT_EQ(text("SELECT reason FROM paycheck_reissues"), "Lost in the mail");
  // The newest audit row of the table is the reissue's; it holds the new number and the date,
  // without the reason.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'payroll_items' ORDER BY id DESC LIMIT 1"),
            R"({"check_number":"1050","reissued":"2026-03-20"})");

  // The old number stays used: the next number counts it, and printing the replacement keeps
  // its new number.
  auto next = register_check_service::next_check_number(*db, bank);
  // Stops the test here on an error, since the next line dereferences the result.
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, "1051");
  // No first_check_number is given, so the paycheck has to be printed under the number the reissue
  // stored.
  const json printed = ok("print_paychecks", {{"request", {{"pay_run_id", run}, {"bank_account_id", bank},
                                                          {"employee_ids", {ann}}}},
                                              {"filePath", (dir / "again.pdf").string()}});
  EXPECT_EQ(printed[0]["check_number"], "1050");
  // Reprinting from 1001 with new numbers runs into the retired number.
  EXPECT_EQ(refused("print_paychecks", {{"request", {{"pay_run_id", run}, {"bank_account_id", bank},
                                                     {"employee_ids", {ann}}, {"first_check_number", "1001"},
                                                     {"renumber", true}}},
                                        {"filePath", (dir / "x.pdf").string()}}),
            "Validation error: Check #1001 on Operating was voided and reissued, so its number stays "
            "used. Start from a different number.");
}

// Reissues form a chain: the second one must name 1100, the first one's replacement, as its old
// number, and not go back to the 1001 that was printed originally.
TEST_F(PaycheckReissues, ReissuedTwiceListsBothInOrder) {
  // Dated on the pay date itself, the earliest date allowed, with a reason of three spaces that
  // has to be stored as null.
  reissue(reissue_of(run, ann, "1100", "2026-03-13", "   "));
  reissue(reissue_of(run, ann, "1101", "2026-03-21"));
  const json list = ok("get_paycheck_reissues", {{"payRunId", run}});
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], json({{"payroll_item_id", paycheck_of(run, ann)}, {"employee_id", ann},
                           {"old_check_number", "1001"}, {"new_check_number", "1100"},
                           {"reissued_on", "2026-03-13"}, {"reason", nullptr}}));
  EXPECT_EQ(list[1]["old_check_number"], "1100");
  EXPECT_EQ(list[1]["new_check_number"], "1101");
  // A reason of spaces only gives the memo without one.
  EXPECT_EQ(text("SELECT l.description FROM journal_entry_lines l JOIN paycheck_reissues r ON "
                 "r.journal_entry_id = l.journal_entry_id WHERE r.id = (SELECT MIN(id) FROM "
                 "paycheck_reissues) AND l.line_order = 1"),
            "VOID: Paycheck #1001 \u2014 Ann Stone (reissued as #1100)");
  // An unknown run gives an empty list here, whereas reissue_paycheck answers the same id with a
  // "Not found" refusal.
  EXPECT_EQ(ok("get_paycheck_reissues", {{"payRunId", 999}}), json::array());
}

// Sends one bad request after another and compares the books once at the end, so a write by one of
// the refused commands shows up there. The setup before the snapshot creates the state each
// refusal needs.
TEST_F(PaycheckReissues, RefusalsChangeNothing) {
  // Retires 1002 and puts 1200 in use, which gives the cases below one number of each kind to
  // collide with.
  reissue(reissue_of(run, bo, "1200"));
  // Processed but not printed, so Ann has pay on this run and no check to replace.
  const auto other = processed_run({ann}, "2026-03-27");
  // Left as a draft, for the refusal that asks for a processed run.
  const auto draft = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"}, {"payPeriodEnd", "2026-03-13"},
                                           {"payDate", "2026-04-10"}, {"employeeIds", {ann}}})["id"];
  // Taken only after the setup above, whose own entries would otherwise count as changes.
  const std::string before = books_state();
  struct Case {
    json req;
    std::string refusal;
  };
  // One message covers a number of thirteen digits, an empty one and one with a letter in it.
  const std::string bad_number = "Validation error: Enter the number of the new check (digits only).";
  const std::vector<Case> cases = {
      {reissue_of(run, ann, "1234567890123"), bad_number},
      {reissue_of(run, ann, ""), bad_number},
      {reissue_of(run, ann, "12a"), bad_number},
      {reissue_of(run, ann, "1001"),
       "Validation error: Check #1001 is already used on this account. Use the next blank check's number."},
      {reissue_of(run, ann, "1200"),
       "Validation error: Check #1200 is already used on this account. Use the next blank check's number."},
      // Bo's old number, retired by his reissue.
      {reissue_of(run, ann, "1002"),
       "Validation error: Check #1002 is already used on this account. Use the next blank check's number."},
      {reissue_of(run, ann, "1300", "2026-03-12"),
       "Validation error: A paycheck can't be reissued before its pay date (2026-03-13)."},
      {reissue_of(run, ann, "1300", ""),
       "invalid args `request` for command `reissue_paycheck`: Date must be a date written YYYY-MM-DD, "
       "not \"\"."},
      {reissue_of(run, ann, "1300", "2026/03/20"),
       "invalid args `request` for command `reissue_paycheck`: Date must be a date written YYYY-MM-DD, "
       "not \"2026/03/20\"."},
      {reissue_of(run, 999, "1300"), "Not found: That employee isn't paid on this run."},
      {reissue_of(other, ann, "1300"),
       "Validation error: Ann Stone's pay on this run wasn't printed as a check, so there's no check "
       "to reissue."},
      {reissue_of(draft.get<std::int64_t>(), ann, "1300", "2026-04-10"),
       "Business rule violation: Only a paycheck on a processed pay run can be reissued."},
      {reissue_of(999, ann, "1300"), "Not found: Pay run 999 not found"},
  };
  for (const auto& c : cases) {
    // Prints the request with a failure, since the table's cases have no names of their own.
    SCOPED_TRACE(c.req.dump());
    EXPECT_EQ(refused_reissue(c.req), c.refusal);
  }
  // Written out by hand because reissue_of fills in the number each time. The missing field is
  // refused while the arguments are read, before the run or the employee matters.
  EXPECT_EQ(refused("reissue_paycheck", {{"request", {{"pay_run_id", run}, {"employee_id", ann}, {"date", "2026-03-20"}}}}),
            "invalid args `request` for command `reissue_paycheck`: missing field `new_check_number`");
  // Locked: a closed period, and a check already in a reconciliation.
  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  // The period is closed through 2026-03-31 and the reissue is dated 2026-03-20, so it falls
  // inside. Only the part of the message that names this action is checked.
  EXPECT_NE(refused_reissue(reissue_of(run, ann, "1300", "2026-03-20")).find("reissuing a paycheck"),
            std::string::npos);
  // Reopened before the next case; otherwise the closed period could refuse the request and hide
  // the reconciliation check.
  exec("UPDATE company_settings SET period_closed_through = NULL");
  exec(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                   "statement_ending_balance) VALUES ({}, '2026-03-31', 0)",
                   bank));
  // Ties the check's journal line to the reconciliation just inserted, which MAX(r.id) finds. That
  // link alone marks the check as cleared.
  exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                   "SELECT MAX(r.id), (SELECT check_line_id FROM payroll_items WHERE id = {}) FROM "
                   "bank_reconciliations r",
                   paycheck_of(run, ann)));
  EXPECT_EQ(refused_reissue(reissue_of(run, ann, "1300")),
            "Validation error: Check #1001 cleared the bank in a reconciliation, so it was cashed and "
            "can't be reissued.");
  // Items go before the reconciliation they refer to. With both gone Ann's check is free again,
  // which the successful reissue at the end depends on.
  exec("DELETE FROM bank_reconciliation_items");
  exec("DELETE FROM bank_reconciliations");
  // Has to come before the print and the reissue below, as those two do change the books.
  EXPECT_EQ(books_state(), before);
  // The same number on another bank account is free; on the pay date itself is allowed.
  const auto payroll_bank = bank_account("Payroll");
  // Puts 1300 in use on the second bank account. Both accounts post to ledger account 1000, so
  // this shows that numbers are kept per bank account and not per ledger account.
  ok("print_paychecks", {{"request", {{"pay_run_id", other}, {"bank_account_id", payroll_bank},
                                      {"employee_ids", {ann}}, {"first_check_number", "1300"}}},
                         {"filePath", (dir / "other.pdf").string()}});
  // The same number that the refused cases tried, now accepted on the first bank account and dated
  // on the pay date.
  EXPECT_EQ(reissue(reissue_of(run, ann, "1300", "2026-03-13"))["check_number"], "1300");
}

// The replacement is printed from a different bank account with renumber set. The money has to
// move to that bank's ledger account, while the record of the retired number stays with the first
// bank.
TEST_F(PaycheckReissues, TheReplacementRenumberedOntoAnotherBank) {
  reissue(reissue_of(run, ann, "1500"));
  // Inserted by hand because bank_account() links to ledger account 1000. A different ledger
  // account, 1020, is needed for the move to show in a balance.
  exec("INSERT INTO bank_accounts (name, account_type, ledger_account_id) SELECT 'Reserve', "
       "'checking', id FROM accounts WHERE account_number = '1020'");
  const auto reserve = integer("SELECT MAX(id) FROM bank_accounts");
  const double savings = real("SELECT current_balance FROM accounts WHERE account_number = '1020'");
  // Asks for 1500, the number the replacement already carries on the first bank; it is free on the
  // new one.
  const json printed = ok("print_paychecks", {{"request", {{"pay_run_id", run}, {"bank_account_id", reserve},
                                                          {"employee_ids", {ann}}, {"first_check_number", "1500"},
                                                          {"renumber", true}}},
                                              {"filePath", (dir / "moved.pdf").string()}});
  EXPECT_EQ(printed[0]["check_number"], "1500");
  EXPECT_EQ(printed[0]["bank_account_id"], reserve);
  // The whole net pay is now drawn on the new bank's ledger account, within half a cent for sums
  // of doubles.
  EXPECT_NEAR(real("SELECT current_balance FROM accounts WHERE account_number = '1020'"),
              savings - net_pay(ann), 0.005);
  // Old numbers stay on the bank they were drawn on.
  EXPECT_EQ(text("SELECT group_concat(bank_account_id || ':' || old_check_number) FROM paycheck_reissues"),
            fmt::format("{}:1001", bank));
}

// Checks that later voids still balance when one paycheck on the run has a reissue entry behind
// it: first a void of the other employee's check, then of the whole run.
TEST_F(PaycheckReissues, VoidingTheRunAfterAReissue) {
  reissue(reissue_of(run, ann, "1400"));
  const double bo_net = net_pay(bo);
  // Read after Ann's reissue, so the difference below comes from Bo's void alone.
  const double cash = real("SELECT current_balance FROM accounts WHERE account_number = '1000'");
  ok("void_paycheck", {{"payRunId", run}, {"employeeId", bo}, {"reason", "Left"}});
  // Cash rises by Bo's net pay only; Ann's replacement stays drawn.
  EXPECT_NEAR(real("SELECT current_balance FROM accounts WHERE account_number = '1000'"), cash + bo_net, 0.005);
  EXPECT_TRUE(books_invariants(*db));
  // By now the run holds one paycheck already voided and one reissued, and voiding the run has to
  // cope with both.
  ok("void_pay_run", {{"id", run}, {"reason", "Wrong period"}});
  EXPECT_TRUE(books_invariants(*db));
}

}  // namespace
}  // namespace velquorn::test
