#pragma once
// One paycheck from start to finish: the calculation from the employee and the paycheck's
// inputs (paycheck_service.cpp), then its local taxes (paycheck_local_taxes.cpp) and
// garnishments (paycheck_garnishments.cpp), and the recalculation of a paycheck on a draft run
// that stores it with its local-tax rows, wage allocations and the run's totals
// (paycheck_store.cpp). The year-to-date wages it starts from are paycheck_ytd.h's.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee.h"
#include "models/payroll/pay_run.h"
#include "models/payroll/paycheck.h"
#include "models/payroll/tax_tables.h"
#include "services/payroll/paycheck_ytd.h"
#include "services/payroll/withholding_service.h"

namespace velquorn::db {
class Database;
class Connection;
}

namespace velquorn::paycheck_service {

using models::Employee;
using models::PayrollInput;
using models::PayrollItem;

// What the calculation reads from the database that does not depend on the employee. A pay run
// computes many paychecks against the same tables; holding them here reads each once per run.
// A default-constructed value reads everything afresh.
struct PaycheckLookups {
  std::optional<std::string> entity_type;
  std::map<std::string, std::optional<withholding_service::StateTableSet>, std::less<>> tables;
  std::map<std::pair<std::string, std::int32_t>, std::pair<double, double>> suta;
  // The brackets of each graduated local tax, read the first time a paycheck owes it.
  std::map<std::int64_t, std::vector<models::LocalTaxBracket>> local_tax_brackets;
};

// Refuses a paycheck input whose hours, amounts or allocation rates are beyond their bounds
// (common/money), naming the field.
Status check_payroll_input(const PayrollInput& input);
// Refuses a computed paycheck any of whose figures the books cannot hold, naming the employee
// and the figure: what bounded inputs still multiply into (a year of hours at the top rate with
// a large bonus) is caught here, before a row is written.
Status check_paycheck_figures(const PayrollItem& item);

// Reads the state tables, the company's entity type and the SUTA rate; writes nothing. Refuses
// an input that check_payroll_input refuses, and a paycheck that check_paycheck_figures does.
Result<PayrollItem> calculate_paycheck(db::Database& db, const Employee& employee,
                                       const PayrollInput& input, std::int32_t tax_year,
                                       std::string_view pay_date);
Result<PayrollItem> calculate_paycheck(db::Database& db, const Employee& employee,
                                       const PayrollInput& input, std::int32_t tax_year,
                                       std::string_view pay_date, PaycheckLookups& lookups);

struct LocalTaxTotals {
  double employee = 0;
  double employer = 0;
};
// The employee's local taxes above 0 on a paycheck, figured but not yet written.
struct LocalTaxLine {
  std::int64_t local_tax_id = 0;
  double taxable_wages = 0;
  double tax_amount = 0;
  bool is_employer_paid = false;
};
struct LocalTaxFigures {
  LocalTaxTotals totals;
  std::vector<LocalTaxLine> lines;
};
// What a paycheck needs of one of the employee's active local taxes: the tax's terms with the
// employee's own rate, if any.
struct LocalTaxTerms {
  std::int64_t local_tax_id = 0;
  std::string tax_type;
  double default_rate = 0;
  std::optional<double> wage_base_limit;
  std::optional<double> rate_override;
  bool is_employer_paid = false;
};
// The employee's active local taxes, by the taxes' display order, then name.
Result<std::vector<LocalTaxTerms>> load_local_tax_terms(db::Database& db, std::int64_t employee_id);
// The same for many employees in one statement; an employee without any has no entry.
Result<std::map<std::int64_t, std::vector<LocalTaxTerms>>> load_local_tax_terms_of(
    db::Database& db, std::span<const std::int64_t> employee_ids);
// Figures the taxes of `terms` on a paycheck; a graduated tax's brackets come from `lookups`,
// read there the first time they are needed.
Result<LocalTaxFigures> figure_local_taxes(db::Database& db, std::span<const LocalTaxTerms> terms,
                                           double gross_pay, double ytd_gross_wages,
                                           PaycheckLookups& lookups);
Result<LocalTaxFigures> figure_local_taxes(db::Database& db, std::int64_t employee_id,
                                           double gross_pay, double ytd_gross_wages);
// Writes one payroll_local_taxes row per figured tax.
Status write_local_taxes(db::Connection& c, std::int64_t payroll_item_id,
                         const LocalTaxFigures& figures);
// A figured tax with the paycheck it is on, for writing many paychecks' taxes together.
struct PaycheckLocalTax {
  std::int64_t payroll_item_id = 0;
  LocalTaxLine line;
};
// Writes one payroll_local_taxes row for each, in the order given, many rows to a statement.
Status write_local_taxes(db::Connection& c, std::span<const PaycheckLocalTax> taxes);
// Both: writes one payroll_local_taxes row per assigned tax above 0; gives the two totals.
Result<LocalTaxTotals> calculate_local_taxes(db::Database& db, std::int64_t payroll_item_id,
                                             std::int64_t employee_id, double gross_pay,
                                             double ytd_gross_wages);

// Every order of the employee, active or not, by priority, then id.
Result<std::vector<models::Garnishment>> load_garnishments(db::Database& db,
                                                           std::int64_t employee_id);

// The orders of many employees in one statement, each employee's as load_garnishments gives
// them; an employee with an order that does not read is left out, like one without orders.
Result<std::map<std::int64_t, std::vector<models::Garnishment>>> load_garnishments_of(
    db::Database& db, std::span<const std::int64_t> employee_ids);

// Takes the active orders out of disposable earnings (child support first, the rest within the
// protected earnings), applies the advance and its repayment and sets the final net pay.
// Unreadable orders count as none; cannot fail.
void apply_garnishments(db::Database& db, const Employee& employee, PayrollItem& item,
                        double employee_local_tax, double advance_amount,
                        double advance_repayment);
// The same with the employee's orders already read (inactive ones are passed over).
void apply_garnishments(std::span<const models::Garnishment> orders, const Employee& employee,
                        PayrollItem& item, double employee_local_tax, double advance_amount,
                        double advance_repayment);

// Writes every computed amount of the paycheck to its row (by run and employee), once
// check_paycheck_figures takes them.
Status update_payroll_item_row(db::Database& db, std::int64_t pay_run_id, const PayrollItem& item);

// Sets the run's four totals from its paychecks, employer-paid local taxes included.
Status recalculate_pay_run_totals(db::Database& db, std::int64_t pay_run_id);

// Recomputes one paycheck of a draft run from `input` and stores it, its local-tax rows, its
// wage allocations and the run's totals, all in one transaction (the caller's when open).
Result<PayrollItem> recalculate_payroll_item(db::Database& db, std::int64_t pay_run_id,
                                             std::int64_t employee_id, PayrollInput input);

// "YYYY" of a pay date ("0000" when shorter) and its number (the clock's year when not one).
std::string year_text_of(std::string_view pay_date);
std::int32_t tax_year_of(std::string_view year_text);

}  // namespace velquorn::paycheck_service
