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
#include "models/record_fields.h"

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
// the rest default, and a null list of allocations is none; an allocation that does not decode
// refuses the whole input.
VQ_RECORD(PayrollInput, no_rows,
          VQ_REQ(regular_hours), VQ_REQ(overtime_hours), VQ_DEF(double_time_hours, 0.0),
          VQ_REQ(bonus), VQ_REQ(commission), VQ_DEF(tips, 0.0), VQ_DEF(cash_tips, 0.0),
          VQ_REQ(reimbursements), VQ_DEF(advance_amount, 0.0), VQ_DEF(advance_repayment, 0.0),
          VQ_REQ(ytd_gross_wages), VQ_DEF(ytd_fica_wages, 0.0), VQ_DEF(vacation_hours, 0.0),
          VQ_DEF(sick_hours, 0.0), VQ_DEF(wage_allocations, empty).null_as_default(),
          VQ_OPT(work_state), VQ_DEF(supplemental_flat, false), VQ_DEF(off_cycle, false));

// A garnishment order's terms: what the page sends and what a paycheck reads back alike.
struct GarnishmentTerms {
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

struct Garnishment : GarnishmentTerms {
  std::int64_t id = 0;
};
VQ_REPLY(Garnishment, query_rows,
         VQ_OUT(id), VQ_OUT(employee_id), VQ_OUT(garnishment_type), VQ_OUT(description),
         VQ_OUT(method), VQ_OUT(amount), VQ_OUT(percent), VQ_OUT(max_percent), VQ_OUT(priority),
         VQ_OUT(is_active).flag64(), VQ_OUT(created_at));

struct PayrollItemSplit {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> account_id;
  double hours = 0;
};
VQ_RECORD(PayrollItemSplit, no_rows, VQ_OPT(class_id), VQ_OPT(account_id), VQ_REQ(hours));

struct PtoLedgerEntry {
  std::int64_t id = 0;
  Date entry_date;
  std::string leave_type;
  std::string kind;
  double hours = 0;
  double balance_after = 0;
  std::optional<std::int64_t> pay_run_id;
  std::optional<std::string> note;
};
VQ_REPLY(PtoLedgerEntry, query_rows,
         VQ_OUT(id), VQ_OUT(entry_date), VQ_OUT(leave_type), VQ_OUT(kind), VQ_OUT(hours),
         VQ_OUT(balance_after), VQ_OUT(pay_run_id), VQ_OUT(note));

struct PayRunRequest {
  Date pay_period_start;
  Date pay_period_end;
  Date pay_date;
  std::optional<std::vector<std::int64_t>> employee_ids;
  bool off_cycle = false;
};

struct PayRunFilter {
  std::optional<std::string> status;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
// Written with every member, null when not given: a host reads the filter as a record of these
// members.
VQ_RECORD(PayRunFilter, no_rows,
          VQ_OPT(status), VQ_OPT(date_from), VQ_OPT(date_to), VQ_OPT(page), VQ_OPT(per_page));

struct PayRunListRow : PayRunPeriod {
  std::int64_t id = 0;
  PayRunStatus status = PayRunStatus::Draft;
  double total_gross_pay = 0;
  double total_net_pay = 0;
  std::int32_t employee_count = 0;
};
// A NULL total reads as 0.
VQ_REPLY(PayRunListRow, query_rows,
         VQ_OUT(id), VQ_GROUP(PayRunPeriod), VQ_OUT(status), VQ_OUT(total_gross_pay).row_or(0.0),
         VQ_OUT(total_net_pay).row_or(0.0), VQ_OUT(employee_count));

struct PayrollLocalTax {
  std::int64_t id = 0;
  std::int64_t payroll_item_id = 0;
  std::int64_t local_tax_id = 0;
  double taxable_wages = 0;
  double tax_amount = 0;
  bool is_employer_paid = false;
  std::optional<std::string> tax_name;
};
// The tax's name is the local tax's `name` column.
VQ_REPLY(PayrollLocalTax, query_rows,
         VQ_OUT(id), VQ_OUT(payroll_item_id), VQ_OUT(local_tax_id), VQ_OUT(taxable_wages),
         VQ_OUT(tax_amount), VQ_OUT(is_employer_paid).flag64(), VQ_OUT(tax_name).col("name"));

struct LocalTaxSummaryLine {
  std::int64_t local_tax_id = 0;
  std::string tax_name;
  std::optional<std::string> jurisdiction;
  double total_taxable_wages = 0;
  double total_tax_amount = 0;
  bool is_employer_paid = false;
};
VQ_REPLY(LocalTaxSummaryLine, query_rows,
         VQ_OUT(local_tax_id), VQ_OUT(tax_name), VQ_OUT(jurisdiction), VQ_OUT(total_taxable_wages),
         VQ_OUT(total_tax_amount), VQ_OUT(is_employer_paid).flag64());

}  // namespace velquorn::models
