#include "payroll/payroll_fixture.h"

#include <fmt/format.h>

#include "commands/payroll/direct_deposit_commands.h"
#include "commands/payroll/employee_record_commands.h"
#include "commands/payroll/local_tax_commands.h"
#include "commands/payroll/pay_run_commands.h"
#include "commands/payroll/pay_run_correction_commands.h"
#include "commands/payroll/pay_stub_commands.h"
#include "commands/payroll/paycheck_commands.h"
#include "commands/payroll/payroll_commands.h"
#include "commands/payroll/state_tax_commands.h"
#include "commands/payroll/tax_form_commands.h"
#include "commands/payroll/tax_payment_commands.h"
#include "commands/payroll/w2_commands.h"
#include "common/clock.h"
#include "services/security/credential_service.h"

namespace velquorn::test {

void PayrollTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  states.manage(session_key);
  register_payroll_commands(table);
  register_pay_run_commands(table);
  register_local_tax_commands(table);
  register_state_tax_commands(table);
  // Voids, tracked hours, the draft run's employees and columns, the prevailing-wage report.
  register_pay_run_correction_commands(table);
  register_direct_deposit_commands(table);
  register_pay_stub_commands(table);
  // The employee records and the tax payments.
  register_employee_record_commands(table);
  register_tax_payment_commands(table);
  // The W-2 data, the year-end copies, the EFW2 file and the filings register.
  register_w2_commands(table);
  // The federal returns, the e-file count and the withholding reclassification.
  register_tax_form_commands(table);
  // Printed paychecks: printing, saved and shown copies, reissues.
  register_paycheck_commands(table);
  table.freeze();
}

void PayrollTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db, nullptr, invariant_scope));
  }
  clock::set_fixed(std::nullopt);
}

std::int64_t PayrollTest::employee(json fields) {
  json e = {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}};
  for (auto& [key, value] : fields.items()) e[key] = value;
  auto stored = ok("create_employee", {{"employee", e}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

std::int64_t PayrollTest::local_tax(std::string_view name, json fields) {
  json d = {{"name", name},           {"tax_type", "flat"}, {"default_rate", 0.01},
            {"is_employer_paid", false}, {"is_active", true},  {"display_order", 0}};
  for (auto& [key, value] : fields.items()) d[key] = value;
  auto stored = ok("create_local_tax_definition", {{"definition", d}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

void PayrollTest::enable_encryption(std::string_view password) {
  auto r = credential_service::enable_encryption(*db, *session_key, password);
  ASSERT_TRUE(r) << r.error().message;
}

void PayrollTest::lock_session() { credential_service::clear_session_password(*session_key); }

// --- direct deposit and pay statements --------------------------------------------------------

std::int64_t PayrollTest::bank_account(std::string_view name) {
  exec(fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id) SELECT '{}', "
                   "'checking', id FROM accounts WHERE account_number = '1000'",
                   name));
  return integer("SELECT MAX(id) FROM bank_accounts");
}

json PayrollTest::deposit_settings(json more) {
  json s = {{"bank_account_id", nullptr},
            {"odfi_routing", "011000015"},
            {"odfi_name", "First Test Bank"},
            {"company_name", "Smith Payroll"},
            {"company_identification", "1123456789"},
            {"immediate_origin", "123456789"},
            {"immediate_origin_name", "Smith and Sons"},
            {"entry_description", "PAYROLL"},
            {"balanced", false},
            {"offset_routing", nullptr},
            {"offset_account", nullptr},
            {"offset_account_type", "checking"}};
  for (auto& [key, value] : more.items()) s[key] = value;
  return ok("save_direct_deposit_settings", {{"settings", s}});
}

std::int64_t PayrollTest::depositor(std::string_view first, std::string_view routing,
                                    std::string_view account, std::string_view type, json more) {
  json fields = {{"first_name", first},
                 {"bank_name", "Receiving Bank"},
                 {"bank_routing_number", routing},
                 {"bank_account_number", account},
                 {"bank_account_type", type}};
  for (auto& [key, value] : more.items()) fields[key] = value;
  return employee(fields);
}

std::int64_t PayrollTest::processed_run(json employee_ids, std::string_view pay_date) {
  auto run = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"},
                                   {"payPeriodEnd", "2026-03-13"},
                                   {"payDate", pay_date},
                                   {"employeeIds", employee_ids}});
  if (!run.is_object() || !run["id"].is_number_integer()) return 0;
  const auto id = run["id"].get<std::int64_t>();
  ok("approve_pay_run", {{"id", id}});
  ok("process_pay_run", {{"id", id}});
  return id;
}

std::int64_t PayrollTest::paycheck_of(std::int64_t run_id, std::int64_t employee_id) {
  return integer(fmt::format("SELECT id FROM payroll_items WHERE pay_run_id = {} AND employee_id = {}",
                             run_id, employee_id));
}

}  // namespace velquorn::test
