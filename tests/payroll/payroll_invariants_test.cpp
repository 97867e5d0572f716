// The payroll rules of the books' invariants notice each kind of damage they name.
#include <gtest/gtest.h>

#include <vector>

#include "payroll/payroll_fixture.h"
#include "services/payroll/state_tax_defaults.h"

namespace velquorn::test {
namespace {

// One case of the table: SQL that breaks a rule, SQL that undoes exactly that change, and the rule
// text expected in the verdict. The aggregate order matters, since damage comes first and repair
// second, and swapping them would still compile.
struct Damage {
  const char* damage;
  const char* repair;
  const char* rule;
};

class PayrollInvariants : public PayrollTest {
 protected:
  // Each damage breaks its rule by name; its repair restores the books for the next one.
  void expect_each_rule_catches(const std::vector<Damage>& cases) {
    // The cases share one database and run in order, so a repair that leaves anything behind makes
    // the next verdict fail for the wrong reason. The checks are EXPECT rather than ASSERT so that
    // the repair still runs after a failed one.
    for (const Damage& c : cases) {
      exec(c.damage);
      auto verdict = books_invariants(*db);
      EXPECT_FALSE(verdict) << c.rule;
      // A failing verdict alone could come from some other rule, so the message must also contain
      // this rule's text.
      EXPECT_NE(std::string(verdict.message()).find(c.rule), std::string::npos)
          << verdict.message();
      exec(c.repair);
    }
  }
};

TEST_F(PayrollInvariants, EachRuleCatchesItsDamage) {
  // Without rows in state_tax_tables the first damage would update nothing, and its rule would
  // have nothing to catch.
  ASSERT_TRUE(state_tax_defaults::seed_default_state_tax_tables(*db));
  const auto id = employee({{"pto_balance", 8}, {"ssn", "123456789"},
                            {"bank_account_number", "12345678"}});
  ASSERT_EQ(id, 1) << "the damage below names employee 1";
  // The books must hold before the first damage, or a verdict that was already failing would look
  // like a catch.
  ASSERT_TRUE(books_invariants(*db));
  // Each damage is kept narrow. The repair value 5678 is the end of the account number 12345678
  // given above. The two pay lines on account 6000 are numbered 0 and 1, so only the repeated
  // account is wrong; the single line numbered 1 repeats nothing, so only its number is wrong.
  expect_each_rule_catches({
      {"UPDATE state_tax_tables SET state_code = 'tx' WHERE state_code = 'TX'",
       "UPDATE state_tax_tables SET state_code = 'TX' WHERE state_code = 'tx'",
       "state code not upper-case"},
      {"UPDATE employees SET pto_balance = 9", "UPDATE employees SET pto_balance = 8",
       "a leave balance that is not its newest ledger row's balance"},
      {"UPDATE employees SET bank_account_last_four = '12345'",
       "UPDATE employees SET bank_account_last_four = '5678'", "a last-four column"},
      {"UPDATE encryption_settings SET encryption_enabled = 1",
       "UPDATE encryption_settings SET encryption_enabled = 0",
       "a number stored in the clear while encryption is on"},
      {"INSERT INTO employee_pay_lines (employee_id, account_id, sort_order) VALUES "
       "(1, (SELECT id FROM accounts WHERE account_number = '6000'), 0), "
       "(1, (SELECT id FROM accounts WHERE account_number = '6000'), 1)",
       "DELETE FROM employee_pay_lines", "two pay lines of an employee"},
      {"INSERT INTO employee_pay_lines (employee_id, account_id, sort_order) VALUES "
       "(1, (SELECT id FROM accounts WHERE account_number = '6000'), 1)",
       "DELETE FROM employee_pay_lines", "pay lines not numbered 0 to n-1"},
  });
}

TEST_F(PayrollInvariants, PayRunRulesCatchTheirDamage) {
  const auto id = employee({{"state", "TX"}, {"pto_accrual_rate", 2}});
  auto run = ok("create_pay_run", {{"payPeriodStart", "2026-03-01"}, {"payPeriodEnd", "2026-03-14"},
                                   {"payDate", "2026-03-20"}, {"employeeIds", json::array({id})}});
  ok("approve_pay_run", {{"id", run["id"]}});
  ok("process_pay_run", {{"id", run["id"]}});
  ASSERT_TRUE(books_invariants(*db));
  // The updates of pay_runs have no id filter and rely on this being the only run. Moving the
  // wages line from account 6000 to 6100 leaves debits and credits equal, so only the comparison
  // with the paychecks can notice it. Negating net pay is its own repair.
  expect_each_rule_catches({
      {"UPDATE pay_runs SET posting_version = 2", "UPDATE pay_runs SET posting_version = 3",
       "a processed run without its entry or posting version 3"},
      {"UPDATE journal_entry_lines SET debit_amount = debit_amount + 0.01 WHERE description "
       "LIKE 'Wages%'",
       "UPDATE journal_entry_lines SET debit_amount = debit_amount - 0.01 WHERE description "
       "LIKE 'Wages%'",
       "a pay run entry that does not balance to the cent"},
      {"UPDATE journal_entry_lines SET account_id = (SELECT id FROM accounts WHERE "
       "account_number = '6100') WHERE description LIKE 'Wages%'",
       "UPDATE journal_entry_lines SET account_id = (SELECT id FROM accounts WHERE "
       "account_number = '6000') WHERE description LIKE 'Wages%'",
       "a pay run entry that differs from its paychecks"},
      {"UPDATE pay_runs SET status = 'approved'", "UPDATE pay_runs SET status = 'processed'",
       "a draft or approved run with an entry or leave rows"},
      {"UPDATE pay_runs SET total_employer_taxes = total_employer_taxes + 1",
       "UPDATE pay_runs SET total_employer_taxes = total_employer_taxes - 1",
       "run totals that are not the sums over its paychecks"},
      {"UPDATE payroll_items SET net_pay = -net_pay", "UPDATE payroll_items SET net_pay = -net_pay",
       "a paycheck with negative net pay"},
  });
}

}  // namespace
}  // namespace velquorn::test
