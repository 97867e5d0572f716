#include "payroll/payroll_fixture.h"

#include "commands/payroll/employee_record_commands.h"
#include "commands/payroll/local_tax_commands.h"
#include "commands/payroll/pay_run_commands.h"
#include "commands/payroll/payroll_commands.h"
#include "commands/payroll/state_tax_commands.h"
#include "commands/payroll/tax_payment_commands.h"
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
  // The employee records and the tax payments.
  register_employee_record_commands(table);
  register_tax_payment_commands(table);
  table.freeze();
}

void PayrollTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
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

}  // namespace velquorn::test
