#pragma once
// What is entered for one paycheck (its input and prevailing-wage allocations) and the records
// the pay-run commands answer with: garnishment orders, wage splits, leave ledger rows, the
// pay-run list, a paycheck's local taxes and the local-tax summary.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/payroll/pay_run.h"

namespace velquorn::models {

// `WageAllocationInput` is declared with the paycheck record (pay_run.h), which carries its stored
// allocations; its reading and rates are defined in paycheck.cpp.
struct PayrollInput {
  double regular_hours = 0;
  double overtime_hours = 0;
  double double_time_hours = 0;
  double bonus = 0;
  double commission = 0;
  double tips = 0;
  double cash_tips = 0;
  double reimbursements = 0;
  double advance_amount = 0;
  double advance_repayment = 0;
  double ytd_gross_wages = 0;
  double ytd_fica_wages = 0;
  double vacation_hours = 0;
  double sick_hours = 0;
  std::vector<WageAllocationInput> wage_allocations;
  std::optional<std::string> work_state;
  bool supplemental_flat = false;
  bool off_cycle = false;
};
// Six keys are required (the hours, bonus, commission, reimbursements and year-to-date wages);
// the rest default; an allocation that does not decode refuses the whole input.
Status read_input(const json& j, PayrollInput& out);
void from_json(const json& j, PayrollInput& out);
void to_json(json& j, const PayrollInput& in);

struct Garnishment {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  std::string garnishment_type;
  std::optional<std::string> description;
  std::string method;
  double amount = 0;
  double percent = 0;
  double max_percent = 0;
  std::int32_t priority = 0;
  bool is_active = true;
  std::optional<std::string> created_at;
};
Result<Garnishment> map_garnishment_row(const db::Statement& st);
void to_json(json& j, const Garnishment& g);

struct PayrollItemSplit {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> account_id;
  double hours = 0;
};
Status read_input(const json& j, PayrollItemSplit& out);
void from_json(const json& j, PayrollItemSplit& out);
void to_json(json& j, const PayrollItemSplit& s);

struct PtoLedgerEntry {
  std::int64_t id = 0;
  std::string entry_date;
  std::string leave_type;
  std::string kind;
  double hours = 0;
  double balance_after = 0;
  std::optional<std::int64_t> pay_run_id;
  std::optional<std::string> note;
};
Result<PtoLedgerEntry> map_pto_ledger_row(const db::Statement& st);
void to_json(json& j, const PtoLedgerEntry& e);

struct PayRunRequest {
  std::string pay_period_start;
  std::string pay_period_end;
  std::string pay_date;
  std::optional<std::vector<std::int64_t>> employee_ids;
  bool off_cycle = false;
};

struct PayRunFilter {
  std::optional<std::string> status;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
Status read_input(const json& j, PayRunFilter& out);
void from_json(const json& j, PayRunFilter& out);
// Every member, null when not given: a host reads the filter as a record of these members.
void to_json(json& j, const PayRunFilter& f);

struct PayRunListRow {
  std::int64_t id = 0;
  std::string pay_run_number;
  std::string pay_period_start;
  std::string pay_period_end;
  std::string pay_date;
  PayRunStatus status = PayRunStatus::Draft;
  double total_gross_pay = 0;
  double total_net_pay = 0;
  std::int32_t employee_count = 0;
};
Result<PayRunListRow> map_pay_run_list_row(const db::Statement& st);
void to_json(json& j, const PayRunListRow& r);

struct PayrollLocalTax {
  std::int64_t id = 0;
  std::int64_t payroll_item_id = 0;
  std::int64_t local_tax_id = 0;
  double taxable_wages = 0;
  double tax_amount = 0;
  bool is_employer_paid = false;
  std::optional<std::string> tax_name;
};
Result<PayrollLocalTax> map_payroll_local_tax_row(const db::Statement& st);
void to_json(json& j, const PayrollLocalTax& t);

struct LocalTaxSummaryLine {
  std::int64_t local_tax_id = 0;
  std::string tax_name;
  std::optional<std::string> jurisdiction;
  double total_taxable_wages = 0;
  double total_tax_amount = 0;
  bool is_employer_paid = false;
};
Result<LocalTaxSummaryLine> map_local_tax_summary_row(const db::Statement& st);
void to_json(json& j, const LocalTaxSummaryLine& l);

}  // namespace velquorn::models
