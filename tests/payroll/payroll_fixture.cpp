/*
 * Prepares a database with the payroll commands registered, and gives the payroll tests short ways
 * to create employees, taxes, bank accounts and pay runs. Most helpers fill a JSON request with
 * defaults, lay the test's own fields over them and send it through a registered command, so the
 * command's own checks apply to test data too. Where a test needs exact figures, a draft run is
 * created by command, its paychecks are overwritten and its totals recalculated, and only then is
 * it approved and processed. Registration has to be finished before the command table is frozen,
 * and the books are checked again when a test ends.
 */
#include "payroll/payroll_fixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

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
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/credential_service.h"

namespace velquorn::test {

void PayrollTest::SetUp() {
  CommandDbTest::SetUp();
  // Leaves SetUp at once when the database didn't open, since the steps below and the tests depend
  // on it.
  ASSERT_TRUE(db);
  // Fixes the current date so results don't change with the day the tests run. TearDown releases
  // it.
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
  // Runs while the table is still open, so that what it adds is in place before the freeze.
  add_commands();
  // Comes last: the table is complete from here on, and the helpers below can look up their
  // commands in it.
  table.freeze();
}

// Checks the books after each test that uses this fixture, so a test can fail here although its
// own expectations passed. Rows inserted by hand must therefore be consistent or be deleted before
// the test ends.
void PayrollTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  // Done even when the database is missing, because the fixed time would otherwise carry over into
  // the next test of the same process.
  clock::set_fixed(std::nullopt);
}

// Returns the new row's id, or 0 when the command gave none. By default there is no state and no
// pay frequency, so a test about state tax or weekly pay has to name them.
std::int64_t PayrollTest::employee(json fields) {
  json e = {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}};
  // A field that is also a default is replaced, so a test can set its own last name or pay rate.
  for (auto& [key, value] : fields.items()) e[key] = value;
  auto stored = ok("create_employee", {{"employee", e}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

// Without overrides this is an active 1 % flat tax paid by the employee. It applies to nobody
// until a test assigns it.
std::int64_t PayrollTest::local_tax(std::string_view name, json fields) {
  json d = {{"name", name},           {"tax_type", "flat"}, {"default_rate", 0.01},
            {"is_employer_paid", false}, {"is_active", true},  {"display_order", 0}};
  for (auto& [key, value] : fields.items()) d[key] = value;
  auto stored = ok("create_local_tax_definition", {{"definition", d}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

// Works on the session that the commands share, so they run with encryption on from here. Because
// of the ASSERT, a failure ends this helper but not the calling test.
void PayrollTest::enable_encryption(std::string_view password) {
  auto r = credential_service::enable_encryption(*db, *session_key, password);
  ASSERT_TRUE(r) << r.error().message;
}

// Drops the password from the session only; the database stays encrypted, which lets a test see
// how commands behave while locked.
void PayrollTest::lock_session() { credential_service::clear_session_password(*session_key); }

// --- direct deposit and pay statements --------------------------------------------------------

std::int64_t PayrollTest::bank_account(std::string_view name) {
  // Every account made here posts to ledger account 1000, whatever its name. A test that has to
  // tell two banks apart by balance needs to insert one with another ledger account.
  exec(fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id) SELECT '{}', "
                   "'checking', id FROM accounts WHERE account_number = '1000'",
                   name));
  // Ids grow with each insert, so the highest is the row just added.
  return integer("SELECT MAX(id) FROM bank_accounts");
}

// The defaults describe an unbalanced file, which is why the offset routing and account are null;
// a test that sets balanced supplies them through more.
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

// An employee with bank details filled in. The extra fields come last and can replace even the
// arguments, for instance to leave one detail out.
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

// Creates, approves and processes a run for a fixed period that ends on 2026-03-13; only the pay
// date varies. The paychecks keep the amounts the application calculates, unlike those of pay_run,
// which writes the test's own figures.
std::int64_t PayrollTest::processed_run(json employee_ids, std::string_view pay_date) {
  auto run = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"},
                                   {"payPeriodEnd", "2026-03-13"},
                                   {"payDate", pay_date},
                                   {"employeeIds", employee_ids}});
  if (!run.is_object() || !run["id"].is_number_integer()) return 0;
  const auto id = run["id"].get<std::int64_t>();
  // Approval has to come before processing. Both act on the stored run, so its id is enough.
  ok("approve_pay_run", {{"id", id}});
  ok("process_pay_run", {{"id", id}});
  return id;
}

std::int64_t PayrollTest::paycheck_of(std::int64_t run_id, std::int64_t employee_id) {
  return integer(fmt::format("SELECT id FROM payroll_items WHERE pay_run_id = {} AND employee_id = {}",
                             run_id, employee_id));
}

namespace {

// The figures a test may name, by their payroll_items column.
const std::pair<std::string_view, double models::PayrollItem::*> kFigures[] = {
    {"regular_hours", &models::PayrollItem::regular_hours},
    {"overtime_hours", &models::PayrollItem::overtime_hours},
    {"regular_pay", &models::PayrollItem::regular_pay},
    {"overtime_pay", &models::PayrollItem::overtime_pay},
    {"gross_pay", &models::PayrollItem::gross_pay},
    {"federal_tax", &models::PayrollItem::federal_tax},
    {"state_tax", &models::PayrollItem::state_tax},
    {"social_security", &models::PayrollItem::social_security},
    {"medicare", &models::PayrollItem::medicare},
    {"other_deductions", &models::PayrollItem::other_deductions},
    {"total_deductions", &models::PayrollItem::total_deductions},
    {"net_pay", &models::PayrollItem::net_pay},
    {"employer_social_security", &models::PayrollItem::employer_social_security},
    {"employer_medicare", &models::PayrollItem::employer_medicare},
    {"employer_futa", &models::PayrollItem::employer_futa},
    {"employer_suta", &models::PayrollItem::employer_suta},
    {"retirement_employee", &models::PayrollItem::retirement_employee},
    {"retirement_employer", &models::PayrollItem::retirement_employer},
    {"health_insurance", &models::PayrollItem::health_insurance},
    {"dental_insurance", &models::PayrollItem::dental_insurance},
    {"vision_insurance", &models::PayrollItem::vision_insurance},
    {"hsa_contribution", &models::PayrollItem::hsa_contribution},
    {"double_time_hours", &models::PayrollItem::double_time_hours},
    {"double_time_pay", &models::PayrollItem::double_time_pay},
    {"vacation_hours", &models::PayrollItem::vacation_hours},
    {"vacation_pay", &models::PayrollItem::vacation_pay},
    {"sick_hours", &models::PayrollItem::sick_hours},
    {"sick_pay", &models::PayrollItem::sick_pay},
    {"bonus_pay", &models::PayrollItem::bonus_pay},
    {"commission_pay", &models::PayrollItem::commission_pay},
    {"tips", &models::PayrollItem::tips},
    {"cash_tips", &models::PayrollItem::cash_tips},
    {"reimbursements", &models::PayrollItem::reimbursements},
    {"advance_amount", &models::PayrollItem::advance_amount},
    {"advance_repayment", &models::PayrollItem::advance_repayment},
    {"garnishment_amount", &models::PayrollItem::garnishment_amount},
    {"employer_fringe_cost", &models::PayrollItem::employer_fringe_cost},
    {"ss_taxable_wages", &models::PayrollItem::ss_taxable_wages},
    {"medicare_taxable_wages", &models::PayrollItem::medicare_taxable_wages},
    {"shareholder_health", &models::PayrollItem::shareholder_health},
};

}  // namespace

// Produces a run whose paychecks hold just the figures a test names, in the status it asks for,
// and returns the paycheck ids in the order of checks. The period is a single day, the pay date.
// On an early failure the list is short or empty, and the run stays a draft.
std::vector<std::int64_t> PayrollTest::pay_run(std::string_view pay_date,
                                               const std::vector<Check>& checks,
                                               std::string_view status) {
  json employees = json::array();
  for (const auto& c : checks) employees.push_back(c.employee_id);
  const json created = ok("create_pay_run", {{"payPeriodStart", pay_date},
                                             {"payPeriodEnd", pay_date},
                                             {"payDate", pay_date},
                                             {"employeeIds", employees}});
  std::vector<std::int64_t> ids;
  if (!created.is_object() || !created["id"].is_number_integer()) return ids;
  const auto run_id = created["id"].get<std::int64_t>();
  // Read back because create_pay_run answers with the run, while the ids of its calculated
  // paychecks are needed for the overwrite.
  auto run = payroll_loaders::load_pay_run_with_items(*db, run_id);
  EXPECT_TRUE(run) << (run ? "" : run.error().message);
  if (!run) return ids;
  for (const auto& c : checks) {
    // Matched by employee, as the loaded order need not be that of checks.
    auto calculated = std::find_if(run->items.begin(), run->items.end(),
                                   [&](const auto& i) { return i.employee_id == c.employee_id; });
    EXPECT_NE(calculated, run->items.end()) << "no paycheck of employee " << c.employee_id;
    if (calculated == run->items.end()) return ids;
    // Only what the case names is paid or withheld.
    models::PayrollItem item;
    // Only the identity is taken over from the calculated paycheck. Figures the test doesn't name
    // stay at their defaults and replace the calculated ones when the row is updated.
    item.id = calculated->id;
    item.pay_run_id = run_id;
    item.employee_id = c.employee_id;
    for (const auto& [name, value] : c.figures.items()) {
      // The one text field, so it can't go through the table of numeric members.
      if (name == "work_state") {
        item.work_state = value.get<std::string>();
        continue;
      }
      auto figure = std::find_if(std::begin(kFigures), std::end(kFigures),
                                 [&](const auto& f) { return f.first == name; });
      // A misspelt figure fails the test instead of silently leaving the amount at zero.
      EXPECT_NE(figure, std::end(kFigures)) << "no paycheck figure " << name;
      if (figure != std::end(kFigures)) item.*(figure->second) = value.get<double>();
    }
    // Net comes from total_deductions, not from the single taxes. Gross 1,000 with
    // total_deductions 200 gives 800, but gross 1,000 with only federal_tax 100 gives 1,000, so a
    // test has to name the total too. The result doesn't go below zero.
    if (!c.figures.contains("net_pay"))
      item.net_pay = std::max(0.0, item.gross_pay - item.total_deductions);
    auto stored = paycheck_service::update_payroll_item_row(*db, run_id, item);
    EXPECT_TRUE(stored) << (stored ? "" : stored.error().message);
    // Creating the run may have stored local taxes for the calculated pay; they go, so that only
    // the rows the test lists remain.
    exec(fmt::format("DELETE FROM payroll_local_taxes WHERE payroll_item_id = {}", *item.id));
    for (const auto& l : c.local_taxes) {
      exec(fmt::format("INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, "
                       "taxable_wages, tax_amount, is_employer_paid) VALUES ({}, {}, {}, {}, {})",
                       *item.id, l.tax_id, l.wages, l.tax, l.employer_paid ? 1 : 0));
    }
    ids.push_back(*item.id);
  }
  // The run's totals still describe the calculated paychecks, so they are renewed here, before
  // approval and processing use the run.
  auto totals = paycheck_service::recalculate_pay_run_totals(*db, run_id);
  EXPECT_TRUE(totals) << (totals ? "" : totals.error().message);
  // The statuses are steps on one path: draft, approved, processed, void. Each return stops at the
  // one asked for, and a void run is processed first so that there is something to reverse.
  if (status == "draft") return ids;
  ok("approve_pay_run", {{"id", run_id}});
  if (status == "approved") return ids;
  ok("process_pay_run", {{"id", run_id}});
  // A status outside the four known ones fails the test, by which time the run has been processed.
  if (status == "void") ok("void_pay_run", {{"id", run_id}, {"reason", "Entered in error"}});
  else EXPECT_EQ(status, "processed");
  return ids;
}

// The short form for one employee without local taxes. Returns the paycheck's id, not the run's,
// or 0 when pay_run gave up early.
std::int64_t PayrollTest::paid(std::string_view pay_date, std::int64_t employee_id, json figures,
                               std::string_view status) {
  const auto ids = pay_run(pay_date, {{.employee_id = employee_id, .figures = std::move(figures)}},
                           status);
  return ids.empty() ? 0 : ids.front();
}

}  // namespace velquorn::test
