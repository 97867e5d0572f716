// Voiding payroll through the commands: one paycheck of a processed run (its voiding run, the
// reversing entry, the check's own bank account, reconciliations, the closed period, leave), a
// whole run with the paycheck voids it re-reverses, and two voids at once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/payroll_void_service.h"

namespace velquorn::test {
namespace {

// The processed_run and paycheck_of declared here hide the fixture's functions of the same names,
// so the tests below get these versions: a run with a chosen number, and a paycheck looked up by
// employee alone.
class PayrollVoids : public PayrollTest {
 protected:
  // Ann, Ben and Cy Stone (in that order on the run), Texas, vacation accrual 4 hours a run.
  void hire_three() {
    // Hiring order fixes the indexes the tests use: ids[0] is Ann, ids[1] is Ben and ids[2] is Cy.
    // Each starts with 40 vacation hours and 16 sick hours, the figures the leave test counts
    // from.
    for (const char* name : {"Ann", "Ben", "Cy"})
      ids.push_back(employee({{"first_name", name}, {"state", "TX"}, {"pto_accrual_rate", 4},
                              {"pto_balance", 40}, {"sick_balance", 16}}));
  }
  // A processed run of `who`, numbered `number`, paid on `pay_date`; `inputs` edits paychecks by
  // employee before approval.
  std::int64_t processed_run(const std::vector<std::int64_t>& who, const std::string& number,
                             const std::string& pay_date = "2024-03-15",
                             const std::map<std::int64_t, json>& inputs = {}) {
    auto run = ok("create_pay_run", {{"payPeriodStart", "2024-02-25"}, {"payPeriodEnd", "2024-03-09"},
                                     {"payDate", pay_date}, {"employeeIds", who}});
    const std::int64_t id = run["id"];
    // The number is set before the run is processed because the entry's line descriptions carry
    // it, as in "Net Pay - Pay Run PR-0042". Set later, those lines would keep the number the run
    // was created with.
    exec(fmt::format("UPDATE pay_runs SET pay_run_number = '{}' WHERE id = {}", number, id));
    for (const auto& [employee_id, more] : inputs) {
      // An edit starts from a full set of inputs, 80 regular hours and the rest 0, and the
      // caller's keys are laid over it. Passing only vacation_hours 8 therefore sends 80 regular
      // hours and 8 vacation hours.
      json in = {{"regular_hours", 80}, {"overtime_hours", 0}, {"bonus", 0},
                 {"commission", 0},     {"reimbursements", 0}, {"ytd_gross_wages", 0}};
      for (auto& [k, v] : more.items()) in[k] = v;
      ok("update_payroll_item", {{"payRunId", id}, {"employeeId", employee_id}, {"input", in}});
    }
    ok("approve_pay_run", {{"id", id}});
    ok("process_pay_run", {{"id", id}});
    return id;
  }
  // Answers empty text when the void went through and the refusal's text otherwise, so one
  // comparison checks both the outcome and the wording.
  std::string void_paycheck(std::int64_t run, std::int64_t employee_id, json reason = nullptr) {
    json args = {{"payRunId", run}, {"employeeId", employee_id}};
    // A null reason leaves the argument out of the call altogether, which is how the tests reach
    // the case of no reason given.
    if (!reason.is_null()) args["reason"] = reason;
    auto reply = call("void_paycheck", args);
    return reply.ok ? "" : reply.text;
  }
  std::int64_t account(const char* number) {
    return integer(std::string("SELECT id FROM accounts WHERE account_number = '") + number + "'");
  }
  // Takes the employee's oldest paycheck on whatever run it now sits. A voided paycheck keeps its
  // id when it moves to the voiding run, so this finds it before and after the void.
  std::int64_t paycheck_of(std::int64_t employee_id) {
    return integer("SELECT id FROM payroll_items WHERE employee_id = ?1 ORDER BY id LIMIT 1", employee_id);
  }
  // A finalized reconciliation of the checking account holding the line; gone again by undo().
  void reconcile(std::int64_t line_id, const char* status = "finalized") {
    // Each call adds another bank account, and the MAX(id) lookups below pick up the rows just
    // inserted, so the three inserts must stay in this order. undo_reconciliations leaves the bank
    // account rows in place.
    exec("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Checking', id FROM accounts "
         "WHERE account_number = '1010'");
    exec(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                     "statement_ending_balance, status) VALUES ((SELECT MAX(id) FROM bank_accounts), "
                     "'2024-03-31', 0, '{}')",
                     status));
    exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                     "VALUES ((SELECT MAX(id) FROM bank_reconciliations), {})",
                     line_id));
  }
  // The entry's line descriptions in line order.
  std::vector<std::string> descriptions(std::int64_t entry) {
    std::vector<std::string> out;
    // The lines are read one at a time by offset, 0 to n-1 in line order. A missing description
    // comes back as empty text, so the result has one element for each line of the entry.
    const auto n = integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry);
    for (std::int64_t i = 0; i < n; ++i)
      out.push_back(text("SELECT description FROM journal_entry_lines WHERE journal_entry_id = ?1 ORDER BY "
                         "line_order LIMIT 1 OFFSET ?2",
                         entry, i)
                        .value_or(""));
    return out;
  }
  void undo_reconciliations() {
    // Items go first because they refer to the reconciliations.
    exec("DELETE FROM bank_reconciliation_items");
    exec("DELETE FROM bank_reconciliations");
  }

  // Employee ids in hiring order, filled by hire_three, which a test must call before it uses
  // them.
  std::vector<std::int64_t> ids;
};

TEST_F(PayrollVoids, PaychecksOfARunAreVoidedOneAtATimeOntoNumberedVoidingRuns) {
  hire_three();
  const auto run = processed_run(ids, "PR-0042");
  const auto ann = paycheck_of(ids[0]);
  // Both figures are read before the void, because the void moves the paycheck off the run and
  // lowers the run's total.
  const double ann_gross = real("SELECT gross_pay FROM payroll_items WHERE id = ?1", ann);
  const double run_gross = real("SELECT total_gross_pay FROM pay_runs WHERE id = ?1", run);

  // The blanks, tab and newline around the reason are there to be trimmed; the stored reason below
  // is just "payroll error".
  EXPECT_EQ(void_paycheck(run, ids[0], " \t payroll error\n"), "");
  const auto v1 = integer("SELECT id FROM pay_runs WHERE pay_run_number = 'PR-0042-V1'");
  EXPECT_EQ(text("SELECT status FROM pay_runs WHERE id = ?1", v1), "void");
  EXPECT_EQ(integer("SELECT voids_run_id FROM pay_runs WHERE id = ?1", v1), run);
  EXPECT_EQ(integer("SELECT posting_version FROM pay_runs WHERE id = ?1", v1), 2);
  EXPECT_EQ(text("SELECT void_reason FROM pay_runs WHERE id = ?1", v1), "payroll error");
  EXPECT_EQ(text("SELECT pay_date FROM pay_runs WHERE id = ?1", v1), "2024-03-15");
  // The voiding run was never processed and has no entry of its own; the reversal hangs on
  // void_journal_entry_id instead.
  EXPECT_EQ(integer("SELECT journal_entry_id IS NULL AND processed_at IS NULL FROM pay_runs WHERE id = ?1", v1), 1);
  // The paycheck row itself moves to the voiding run under its old id; no copy is made.
  EXPECT_EQ(integer("SELECT pay_run_id FROM payroll_items WHERE id = ?1", ann), v1);
  // What one run gains the other loses: the voiding run's gross is Ann's, and the original's falls
  // by the same amount, so the two still add up to the first total.
  EXPECT_DOUBLE_EQ(real("SELECT total_gross_pay FROM pay_runs WHERE id = ?1", v1), ann_gross);
  EXPECT_NEAR(real("SELECT total_gross_pay FROM pay_runs WHERE id = ?1", run), run_gross - ann_gross, 0.001);
  EXPECT_EQ(text("SELECT status FROM pay_runs WHERE id = ?1", run), "processed");

  const auto entry = integer("SELECT void_journal_entry_id FROM pay_runs WHERE id = ?1", v1);
  // The entry's source is the paycheck's id, not the run's, which lets several voids of one run be
  // told apart.
  EXPECT_EQ(text("SELECT source_type || ' ' || source_id FROM journal_entries WHERE id = ?1", entry),
            fmt::format("paycheck_void {}", ann));
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry),
            "Void paycheck \u2014 Ann Stone, Pay Run PR-0042");
  EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE id = ?1", entry), "2024-03-15");
  // Counts lines that lack either the prefix or the employee's name at the end, so 0 means that
  // each line has both.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND "
                    "(description NOT LIKE 'Void: %' OR description NOT LIKE '% (Ann Stone)')",
                    entry),
            0);
  // Net pay was a credit on the run's entry, so giving it back is a debit, and for Ann's net pay
  // alone.
  EXPECT_NEAR(real("SELECT debit_amount FROM journal_entry_lines WHERE journal_entry_id = ?1 AND "
                   "description = 'Void: Net Pay - Pay Run PR-0042 (Ann Stone)'",
                   entry),
              real("SELECT net_pay FROM payroll_items WHERE id = ?1", ann), 0.001);
  EXPECT_NE(text("SELECT new_values FROM audit_log WHERE table_name = 'payroll_items' AND record_id = ?1", ann)
                ->find("\"reason\":\"payroll error\""),
            std::string::npos);

  // Ann's paycheck has left this run, so a second try doesn't find her. On the voiding run, where
  // the paycheck now is, the refusal is that the run is already void.
  EXPECT_EQ(void_paycheck(run, ids[0]), "Not found: That employee isn't paid on this run.");
  EXPECT_EQ(void_paycheck(v1, ids[0]), "Business rule violation: This pay run is already void.");
  EXPECT_EQ(void_paycheck(run, ids[1]), "");
  EXPECT_EQ(text("SELECT void_reason FROM pay_runs WHERE pay_run_number = 'PR-0042-V2'"), "")
      << "no reason is empty text, not NULL";
  // With Ann and Ben gone, Cy's is the last paycheck on the run. It is refused, so a processed run
  // can't be emptied one paycheck at a time, and the count below stays at two voiding runs.
  EXPECT_EQ(void_paycheck(run, ids[2]),
            "Business rule violation: This is the run's only paycheck. Void the pay run instead.");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pay_runs WHERE voids_run_id = ?1", run), 2);
}

TEST_F(PayrollVoids, RefusalsBeforeAnythingIsWritten) {
  hire_three();
  const auto run = processed_run(ids, "PR-0100");
  auto draft = ok("create_pay_run", {{"payPeriodStart", "2024-03-10"}, {"payPeriodEnd", "2024-03-23"},
                                     {"payDate", "2024-03-29"}, {"employeeIds", ids}});
  // Counted after the setup, so any later difference would come from a refused void.
  const auto entries = count("journal_entries");
  struct Case {
    const char* what;
    const char* setup;
    std::int64_t run;
    std::string text;
  };
  const std::string older =
      "Business rule violation: This pay run was posted before paychecks could be voided one at a "
      "time. Void the whole run instead, then pay the others again on a new run.";
  // The setups build on one another. The first two leave the processed run at an old posting
  // version, and the third puts version 3 back while it tries the draft, so the check after the
  // loop works on a run of the current version.
  const std::vector<Case> cases = {
      {"posting version NULL", "UPDATE pay_runs SET posting_version = NULL", run, older},
      {"posting version 1", "UPDATE pay_runs SET posting_version = 1", run, older},
      {"a draft", "UPDATE pay_runs SET posting_version = 3 WHERE status = 'processed'", draft["id"],
       "Business rule violation: Only a processed pay run can be voided. A draft can simply be deleted."},
      {"no such run", "SELECT 1", 999, "Not found: Pay run 999 not found"},
  };
  for (const Case& c : cases) {
    exec(c.setup);
    EXPECT_EQ(void_paycheck(c.run, ids[0]), c.text) << c.what;
  }
  EXPECT_EQ(void_paycheck(run, 999), "Not found: That employee isn't paid on this run.");
  // A refusal must leave no trace in any of the three places a void writes to: the journal, the
  // voiding runs and the leave ledger.
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pay_runs WHERE voids_run_id IS NOT NULL"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger WHERE kind = 'reversal'"), 0);
  ok("delete_pay_run", {{"id", draft["id"]}});
}

TEST_F(PayrollVoids, APaycheckWithNothingToPostChangesNothing) {
  hire_three();
  const auto run = processed_run(ids, "PR-0101");
  const auto ann = paycheck_of(ids[0]);
  // A paycheck whose every amount is 0 (as a hand-made history row can be).
  exec(fmt::format("UPDATE payroll_items SET regular_pay = 0, gross_pay = 0, federal_tax = 0, state_tax = 0, "
                   "social_security = 0, medicare = 0, total_deductions = 0, net_pay = 0, "
                   "employer_social_security = 0, employer_medicare = 0, employer_futa = 0, "
                   "employer_suta = 0 WHERE id = {}",
                   ann));
  // The run's totals are summed again from its paychecks, since changing the paycheck by hand left
  // them too high and the books' rules compare the two.
  exec(fmt::format("UPDATE pay_runs SET total_gross_pay = (SELECT SUM(gross_pay) FROM payroll_items WHERE "
                   "pay_run_id = {0}), total_deductions = (SELECT SUM(total_deductions) FROM payroll_items "
                   "WHERE pay_run_id = {0}), total_net_pay = (SELECT SUM(net_pay) FROM payroll_items WHERE "
                   "pay_run_id = {0}), total_employer_taxes = (SELECT SUM(employer_social_security + "
                   "employer_medicare + employer_futa + employer_suta) FROM payroll_items WHERE pay_run_id = "
                   "{0}) WHERE id = {0}",
                   run));
  const auto entries = count("journal_entries");
  // With every amount 0 the reversal has no lines, and the journal refuses an entry without lines.
  // The checks that follow make sure that the paycheck is still on its run and no leave was given
  // back, so the refusal left nothing half done.
  EXPECT_EQ(void_paycheck(run, ids[0]), "Validation error: Journal entry must have at least one line");
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(integer("SELECT pay_run_id FROM payroll_items WHERE id = ?1", ann), run);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger WHERE kind = 'reversal'"), 0);
  // The books hold the paycheck's first figures; the run is voided whole instead.
  ok("void_pay_run", {{"id", run}});
}

TEST_F(PayrollVoids, ACheckFromAnotherBankIsPaidBackThereUnlessItCleared) {
  hire_three();
  const auto run = processed_run(ids, "PR-0200");
  const auto ann = paycheck_of(ids[0]);
  const double net = real("SELECT net_pay FROM payroll_items WHERE id = ?1", ann);
  // Printing the check on the cash account moved its pay there from checking.
  exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) VALUES "
                   "('CHK-1', '2024-03-15', 'Check 1001', 1)"));
  // Debits checking (1010) and credits cash (1000) with Ann's net pay. This cancels her share of
  // the run's credit to 1010 and leaves the pay going out of 1000.
  exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                   "credit_amount, line_order) VALUES ((SELECT id FROM journal_entries WHERE entry_number = "
                   "'CHK-1'), {0}, 'Check 1001 moved', {2}, 0, 1), ((SELECT id FROM journal_entries WHERE "
                   "entry_number = 'CHK-1'), {1}, 'Check #1001 \u2014 Ann Stone', 0, {2}, 2)",
                   account("1010"), account("1000"), net));
  // The lines were inserted by hand, so the stored account balances must be moved by hand too: a
  // debit raises 1010 and a credit lowers 1000 by the same net pay.
  exec(fmt::format("UPDATE accounts SET current_balance = current_balance + {} WHERE account_number = '1010'", net));
  exec(fmt::format("UPDATE accounts SET current_balance = current_balance - {} WHERE account_number = '1000'", net));
  rebalance_after_hand_edits(*db);
  const auto check_line = integer("SELECT id FROM journal_entry_lines WHERE description LIKE 'Check #1001%'");
  // Links the paycheck to the check's credit line on account 1000. From here on that line, not the
  // run's net pay line, decides where the money goes back and whether it has cleared.
  exec(fmt::format("UPDATE payroll_items SET check_line_id = {} WHERE id = {}", check_line, ann));

  reconcile(check_line);
  EXPECT_EQ(void_paycheck(run, ids[0]),
            "Validation error: Check #1001 \u2014 Ann Stone has cleared the bank in a finalized "
            "reconciliation, so it can't be voided.");
  // Only the status changes, and the line stays on the reconciliation, so the void that now
  // succeeds shows that finalizing is what holds a check.
  exec("UPDATE bank_reconciliations SET status = 'draft'");
  EXPECT_EQ(void_paycheck(run, ids[0]), "") << "a reconciliation still open does not hold the check";
  undo_reconciliations();

  // Needs no filter by paycheck, because Ann's is the only paycheck void so far.
  const auto entry = integer("SELECT id FROM journal_entries WHERE source_type = 'paycheck_void'");
  // The net pay comes back as a debit to 1000, the account the check was drawn on. A line on 1010
  // as well would return the money to the wrong bank, hence the count of 0 below.
  EXPECT_NEAR(real("SELECT debit_amount FROM journal_entry_lines WHERE journal_entry_id = ?1 AND account_id = ?2",
                   entry, account("1000")),
              net, 0.001);
  EXPECT_EQ(text("SELECT description FROM journal_entry_lines WHERE journal_entry_id = ?1 AND account_id = ?2",
                 entry, account("1000")),
            "Void: Check #1001 \u2014 Ann Stone (Ann Stone)");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND account_id = ?2",
                    entry, account("1010")),
            0);

  // Without a check line the run's own net pay line decides.
  reconcile(integer("SELECT id FROM journal_entry_lines WHERE description = 'Net Pay - Pay Run PR-0200'"));
  EXPECT_EQ(void_paycheck(run, ids[1]),
            "Validation error: Ben Stone's pay went out with the run's net pay, which has cleared the "
            "bank in a finalized reconciliation, so it can't be voided.");
  EXPECT_EQ(refused("void_pay_run", {{"id", run}}),
            "Validation error: Pay from this run has cleared the bank in a finalized reconciliation, so "
            "the run can't be voided. Void the paychecks that haven't cleared one at a time instead.");
  undo_reconciliations();
}

TEST_F(PayrollVoids, AClosedPayDateVoidsToday) {
  hire_three();
  const auto run = processed_run(ids, "PR-0300");
  const std::string today = clock::today_text();
  struct Case {
    const char* closed_through;
    std::int64_t employee;
    std::string date;
    std::string line_end;
  };
  // The two dates sit on either side of the pay date, 2024-03-15. Closed through 03-31 covers it,
  // so Ann's void is dated today and its lines say why; closed through 03-14 ends the day before,
  // so Ben's void keeps the pay date and has no note.
  for (const Case& c : std::vector<Case>{
           {"2024-03-31", ids[0], today, " (Ann Stone) (paid 2024-03-15, in a closed period)"},
           {"2024-03-14", ids[1], "2024-03-15", " (Ben Stone)"}}) {
    exec(fmt::format("UPDATE company_settings SET period_closed_through = '{}'", c.closed_through));
    ASSERT_EQ(void_paycheck(run, c.employee), "") << c.closed_through;
    const auto entry = integer(
        "SELECT id FROM journal_entries WHERE source_type = 'paycheck_void' AND source_id = ?1",
        paycheck_of(c.employee));
    EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE id = ?1", entry), c.date);
    // For a single paycheck the closed-period note goes on the lines only; a whole run's void,
    // checked below, carries it in the entry's description as well.
    EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry)->find("(paid"),
              std::string::npos)
        << "the entry's description carries no note";
    for (const auto& line : descriptions(entry)) EXPECT_TRUE(line.ends_with(c.line_end)) << line;
  }
  // The whole run in the closed period: dated today, the note in its description and lines.
  exec("UPDATE company_settings SET period_closed_through = '2024-03-31'");
  // Only Cy's paycheck is left on the run, but the void also reverses the entries made for Ann and
  // Ben, and those lines must carry the note too.
  ok("void_pay_run", {{"id", run}});
  const auto entry = integer("SELECT void_journal_entry_id FROM pay_runs WHERE id = ?1", run);
  EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE id = ?1", entry), today);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry),
            "Void Pay Run PR-0300 (paid 2024-03-15, in a closed period)");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND description "
                    "NOT LIKE '% (paid 2024-03-15, in a closed period)'",
                    entry),
            0);
}

TEST_F(PayrollVoids, LeaveIsMovedBackPerLeaveType) {
  hire_three();
  // Ann used 8 vacation hours and 2 sick hours and accrued 4: vacation nets to -4, sick to -2.
  // Ben took 4 vacation hours against his accrual of 4: a group of nothing.
  const auto run = processed_run(ids, "PR-0400", "2024-03-15",
                                 {{ids[0], {{"vacation_hours", 8}, {"sick_hours", 2}}},
                                  {ids[1], {{"vacation_hours", 4}}}});
  // 40 - 8 used + 4 accrued = 36 vacation hours, and 16 - 2 used = 14 sick hours, since the
  // accrual goes to vacation.
  EXPECT_DOUBLE_EQ(real("SELECT pto_balance FROM employees WHERE id = ?1", ids[0]), 36);
  EXPECT_DOUBLE_EQ(real("SELECT sick_balance FROM employees WHERE id = ?1", ids[0]), 14);
  ASSERT_EQ(void_paycheck(run, ids[0]), "");
  EXPECT_DOUBLE_EQ(real("SELECT pto_balance FROM employees WHERE id = ?1", ids[0]), 40);
  EXPECT_DOUBLE_EQ(real("SELECT sick_balance FROM employees WHERE id = ?1", ids[0]), 16);
  // One reversal row holds the net of the vacation group: -8 and +4 make -4, so +4 goes back.
  // Reversing row by row would show +8 and -4 instead.
  EXPECT_DOUBLE_EQ(real("SELECT hours FROM pto_ledger WHERE kind = 'reversal' AND leave_type = 'vacation' "
                        "AND employee_id = ?1",
                        ids[0]),
                   4);
  EXPECT_EQ(text("SELECT note FROM pto_ledger WHERE kind = 'reversal' AND employee_id = ?1 LIMIT 1", ids[0]),
            "Paycheck on pay run PR-0400 voided");

  ASSERT_EQ(void_paycheck(run, ids[1]), "");
  // Ben's -4 and +4 cancel, so there are no hours to return. The row is written all the same and
  // marks his group as reversed, and the run's void below then leaves it alone.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger WHERE kind = 'reversal' AND employee_id = ?1 AND hours = 0",
                    ids[1]),
            1)
      << "a zero-hour mark for the group that nets to nothing";
  EXPECT_DOUBLE_EQ(real("SELECT pto_balance FROM employees WHERE id = ?1", ids[1]), 40);

  // The run's void reverses only Cy, whose groups were not reversed yet.
  ok("void_pay_run", {{"id", run}});
  // Cy's 4 accrued hours had taken him to 44, and this single row brings him back to 40. A second
  // row with this note would mean that Ann's or Ben's leave was reversed twice.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger WHERE kind = 'reversal' AND note = 'Pay run PR-0400 voided'"),
            1);
  EXPECT_EQ(integer("SELECT employee_id FROM pto_ledger WHERE note = 'Pay run PR-0400 voided'"), ids[2]);
  EXPECT_DOUBLE_EQ(real("SELECT pto_balance FROM employees WHERE id = ?1", ids[2]), 40);
}

TEST_F(PayrollVoids, AWholeRunReversesItsEntryAndTheEarlierPaycheckVoids) {
  hire_three();
  const auto run = processed_run(ids, "PR-0500");
  // Ben's paycheck is voided first, so the run's void meets an entry that already took part of the
  // run back.
  ASSERT_EQ(void_paycheck(run, ids[1], "duplicate"), "");
  const auto run_entry = integer("SELECT journal_entry_id FROM pay_runs WHERE id = ?1", run);
  const auto b_entry = integer("SELECT id FROM journal_entries WHERE source_type = 'paycheck_void'");
  // Line counts of the two entries that the whole-run void has to reverse: the run's own and Ben's
  // void.
  const auto run_lines = integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", run_entry);
  const auto b_lines = integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", b_entry);

  EXPECT_TRUE(ok("void_pay_run", {{"id", run}, {"reason", "  wrong period "}}).is_null());
  EXPECT_EQ(text("SELECT status || '|' || void_reason FROM pay_runs WHERE id = ?1", run), "void|wrong period");
  const auto entry = integer("SELECT void_journal_entry_id FROM pay_runs WHERE id = ?1", run);
  EXPECT_EQ(text("SELECT source_type || ' ' || source_id || ' ' || description FROM journal_entries WHERE id = ?1",
                 entry),
            fmt::format("payroll_void {} Void Pay Run PR-0500", run));
  // The run's entry still includes Ben, so reversing it alone would take his pay back twice; his
  // void is reversed along with it. With made-up wages of 300, 100 of them Ben's: 300 - 100 - 300
  // + 100 = 0.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry),
            run_lines + b_lines);
  // Lines reversed from Ben's void already began with "Void: " and gain a second one, which tells
  // them apart from the lines that reverse the run's entry.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND description "
                    "LIKE 'Void: Void: %'",
                    entry),
            b_lines);
  // Line numbers start at 1 and carry on across both reversed entries. If numbering began again
  // for the second entry, the highest number would be lower than the line count.
  EXPECT_EQ(integer("SELECT MAX(line_order) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry),
            run_lines + b_lines);
  // The books are back where they were before the run, account by account.
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM (SELECT account_id FROM journal_entry_lines WHERE "
                                "journal_entry_id IN ({}, {}, {}) GROUP BY account_id HAVING "
                                "abs(SUM(debit_amount - credit_amount)) >= 0.005)",
                                run_entry, b_entry, entry)),
            0);
  EXPECT_NE(text("SELECT new_values FROM audit_log WHERE table_name = 'pay_runs' AND record_id = ?1", run)
                ->find("\"reason\":\"wrong period\""),
            std::string::npos);
  EXPECT_EQ(refused("void_pay_run", {{"id", run}}), "Business rule violation: This pay run is already void.");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pay_runs WHERE voids_run_id = ?1", run), 1)
      << "the voiding run stays with its paycheck";
}

TEST_F(PayrollVoids, AOnePaycheckOrOldRunIsVoidedWhole) {
  hire_three();
  // A run with a single paycheck takes no single void, so the whole-run command is the way to undo
  // it.
  const auto one = processed_run({ids[0]}, "PR-0600");
  EXPECT_EQ(void_paycheck(one, ids[0]),
            "Business rule violation: This is the run's only paycheck. Void the pay run instead.");
  ok("void_pay_run", {{"id", one}});
  EXPECT_EQ(text("SELECT void_reason FROM pay_runs WHERE id = ?1", one), "");

  const auto old = processed_run({ids[1], ids[2]}, "PR-0601", "2024-03-29");
  // A NULL posting version bars voiding one paycheck, as the refusals test shows, but not the
  // whole run.
  exec(fmt::format("UPDATE pay_runs SET posting_version = NULL WHERE id = {}", old));
  ok("void_pay_run", {{"id", old}});
  EXPECT_EQ(text("SELECT status FROM pay_runs WHERE id = ?1", old), "void");

  // The whole-run command refuses a draft with the same words as the single-paycheck one.
  auto draft = ok("create_pay_run", {{"payPeriodStart", "2024-03-24"}, {"payPeriodEnd", "2024-04-06"},
                                     {"payDate", "2024-04-12"}, {"employeeIds", ids}});
  EXPECT_EQ(refused("void_pay_run", {{"id", draft["id"]}}),
            "Business rule violation: Only a processed pay run can be voided. A draft can simply be deleted.");
  ok("delete_pay_run", {{"id", draft["id"]}});
}

TEST_F(PayrollVoids, AReissuedCheckThatClearedHoldsTheRun) {
  hire_three();
  const auto run = processed_run(ids, "PR-0700");
  const auto ann = paycheck_of(ids[0]);
  // A reissue moved nothing between accounts here; only its line's clearing matters.
  exec("INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) VALUES "
       "('RI-1', '2024-03-20', 'Reissue', 1)");
  // Both lines are on account 1010, 10 in and 10 out, so the entry changes no balance and the
  // amount needn't match Ann's pay.
  exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                   "credit_amount, line_order) VALUES ((SELECT id FROM journal_entries WHERE entry_number = "
                   "'RI-1'), {0}, 'old check', 10, 0, 1), ((SELECT id FROM journal_entries WHERE "
                   "entry_number = 'RI-1'), {0}, 'new check', 0, 10, 2)",
                   account("1010")));
  rebalance_after_hand_edits(*db);
  // This row ties the reissue's entry to Ann's paycheck. The void has no other way from the run to
  // the new check's line, since check_line_id isn't set here.
  exec(fmt::format("INSERT INTO paycheck_reissues (payroll_item_id, old_check_number, new_check_number, "
                   "reissued_on, journal_entry_id) VALUES ({}, '1', '2', '2024-03-20', (SELECT id FROM "
                   "journal_entries WHERE entry_number = 'RI-1'))",
                   ann));
  // The line reconciled is the new check's, not the run's net pay line, so the refusal can only
  // come from following the reissue.
  reconcile(integer("SELECT id FROM journal_entry_lines WHERE description = 'new check'"));
  EXPECT_NE(refused("void_pay_run", {{"id", run}}).find("Pay from this run has cleared the bank"), std::string::npos);
  undo_reconciliations();
  ok("void_pay_run", {{"id", run}});
  // A reversed line would read "Void: old check" or "Void: new check" and match the pattern, so 0
  // shows that the void posted neither.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id "
                    "WHERE e.source_type = 'payroll_void' AND l.description LIKE '%check'"),
            0)
      << "the reissue's entry is not reversed";
}

TEST_F(PayrollVoids, TwoVoidsAtOncePostOneReversal) {
  hire_three();
  const auto run = processed_run(ids, "PR-0800");
  // Atomic because all six threads may add to it; a plain int would be a data race and could lose
  // a count.
  std::atomic<int> voided{0};
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&] {
        // Calls the service directly on the shared database, without the command table, so the
        // threads compete in the service itself. Only a successful void is counted; the losers get
        // a refusal.
        if (payroll_void_service::void_single_paycheck(*db, run, ids[0], "")) ++voided;
      });
    // Threads must be joined before the vector goes out of scope, since destroying one that is
    // still joinable ends the program. Joining also means that the counts below are read after all
    // the voids are done.
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(voided.load(), 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'paycheck_void'"), 1);
  // One success isn't enough by itself: a loser might still have left an extra voiding run behind,
  // so the rows are counted as well.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pay_runs WHERE voids_run_id = ?1", run), 1);

  // The second race uses the same run, now with Ben and Cy on it, and the counter starts again
  // from 0.
  voided = 0;
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&] {
        if (payroll_void_service::void_whole_pay_run(*db, run, "")) ++voided;
      });
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(voided.load(), 1);
  // A second payroll_void entry would reverse the run twice even if only one call had reported
  // success.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'payroll_void'"), 1);
}

TEST_F(PayrollVoids, TheVoidRulesOfTheBooksCatchTheirDamage) {
  hire_three();
  // Ann's 8 vacation hours against her accrual of 4 give the void a reversal row of 4 hours, which
  // the leave damage below needs to work on.
  const auto run = processed_run(ids, "PR-0900", "2024-03-15", {{ids[0], {{"vacation_hours", 8}}}});
  ASSERT_EQ(void_paycheck(run, ids[0]), "");
  // The books must hold with a voided paycheck in them before any damage is done; otherwise the
  // failures below would prove nothing.
  ASSERT_TRUE(books_invariants(*db));
  struct Damage {
    const char* damage;
    const char* repair;
    const char* rule;
  };
  // The first two cases do the same damage and look for different rules. Moving source_id by 1000
  // leaves an entry without its paycheck and a paycheck without its entry, so the message has to
  // name both. One hour added to the reversal leaves Ann's group at +1, and moving the voided
  // wages to 6100 keeps the entry balanced but at odds with the paycheck.
  for (const Damage& c : std::vector<Damage>{
           {"UPDATE journal_entries SET source_id = source_id + 1000 WHERE source_type = 'paycheck_void'",
            "UPDATE journal_entries SET source_id = source_id - 1000 WHERE source_type = 'paycheck_void'",
            "a paycheck_void entry whose paycheck is not on a voiding run"},
           {"UPDATE journal_entries SET source_id = source_id + 1000 WHERE source_type = 'paycheck_void'",
            "UPDATE journal_entries SET source_id = source_id - 1000 WHERE source_type = 'paycheck_void'",
            "a paycheck voided alone without exactly one paycheck_void entry on its voiding run"},
           {"UPDATE pay_runs SET status = 'processed' WHERE voids_run_id IS NOT NULL",
            "UPDATE pay_runs SET status = 'void' WHERE voids_run_id IS NOT NULL",
            "a paycheck voided alone without exactly one paycheck_void entry on its voiding run"},
           {"UPDATE pto_ledger SET hours = hours + 1 WHERE kind = 'reversal'",
            "UPDATE pto_ledger SET hours = hours - 1 WHERE kind = 'reversal'",
            "a voided paycheck's leave that does not net to zero"},
           {"UPDATE journal_entry_lines SET account_id = (SELECT id FROM accounts WHERE account_number = "
            "'6100') WHERE description LIKE 'Void: Wages%'",
            "UPDATE journal_entry_lines SET account_id = (SELECT id FROM accounts WHERE account_number = "
            "'6000') WHERE description LIKE 'Void: Wages%'",
            "a pay run entry that differs from its paychecks"},
       }) {
    exec(c.damage);
    auto verdict = books_invariants(*db);
    EXPECT_FALSE(verdict) << c.rule;
    EXPECT_NE(std::string(verdict.message()).find(c.rule), std::string::npos) << verdict.message();
    // Repairs run even after a failed check, so that the next case starts from whole books.
    exec(c.repair);
  }
}

}  // namespace
}  // namespace velquorn::test
