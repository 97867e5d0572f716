#pragma once
// The payroll tests' company: a fresh database per test with the payroll, local tax and state
// tax commands in a table, the database and the session's encryption password as the shared
// states, and the books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "common/json.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/command_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class PayrollTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // More commands for a test of something that reads payroll (a report), before the table closes.
  virtual void add_commands() {}

  // Creates an employee through create_employee with Eve Stone's name and pay plus `fields`;
  // answers its id (0 when the create failed, after failing the test).
  std::int64_t employee(json fields = json::object());
  // A plain local tax definition through the command; answers its id.
  std::int64_t local_tax(std::string_view name, json fields = json::object());

  // Turns encryption on with a password (held by the session, like after entering it).
  void enable_encryption(std::string_view password = "correct horse");
  // Forgets the held password, as after a restart.
  void lock_session();

  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();

  // --- direct deposit and pay statements ----------------------------------------------------
  // A checking bank account on ledger account 1000 (the run posts net pay to 1010); its id.
  std::int64_t bank_account(std::string_view name = "Operating");
  // Complete origination settings through the command (bank 011000015), plus `more`.
  json deposit_settings(json more = json::object());
  // An employee with bank details on file; `type` "checking" or "savings".
  std::int64_t depositor(std::string_view first, std::string_view routing = "021000021",
                         std::string_view account = "12345678", std::string_view type = "checking",
                         json more = json::object());
  // Creates, approves and processes a run of the employees dated `pay_date`; its id.
  std::int64_t processed_run(json employee_ids, std::string_view pay_date = "2026-03-13");
  // The run's paycheck of the employee.
  std::int64_t paycheck_of(std::int64_t run_id, std::int64_t employee_id);

  // --- paychecks with chosen figures -----------------------------------------------------------
  // A local tax on a paycheck as the run's calculation stores it: withheld, or paid by the employer.
  struct LocalTaxLine {
    std::int64_t tax_id = 0;
    double wages = 0;
    double tax = 0;
    bool employer_paid = false;
  };
  // One employee's paycheck: the payroll_items figures named in `figures`, every other figure 0
  // (net pay, unless named, is gross less total deductions, never below 0).
  struct Check {
    std::int64_t employee_id = 0;
    json figures = json::object();
    std::vector<LocalTaxLine> local_taxes = {};
  };
  // A run of these paychecks dated `pay_date`, made by create_pay_run with each paycheck's figures
  // then set as an edit of the draft sets them, and taken to `status` ("draft", "approved",
  // "processed" or "void") by the pay-run commands, so its totals, entry and void are the
  // services' own. The paychecks' ids in the order given.
  std::vector<std::int64_t> pay_run(std::string_view pay_date, const std::vector<Check>& checks,
                                    std::string_view status = "processed");
  // A run of one paycheck; its id.
  std::int64_t paid(std::string_view pay_date, std::int64_t employee_id, json figures,
                    std::string_view status = "processed");
};

}  // namespace velquorn::test
