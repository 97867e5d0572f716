#include "models/payroll/paycheck.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

double WageAllocationInput::cash_rate() const {
  return base_rate + (health_welfare_as_cash ? health_welfare_rate : 0) +
         (pension_as_cash ? pension_rate : 0) + (training_as_cash ? training_rate : 0) +
         (other_fringe_as_cash ? other_fringe_rate : 0);
}

double WageAllocationInput::plan_rate() const {
  return (health_welfare_as_cash ? 0 : health_welfare_rate) + (pension_as_cash ? 0 : pension_rate) +
         (training_as_cash ? 0 : training_rate) + (other_fringe_as_cash ? 0 : other_fringe_rate);
}

Status read_input(const json& j, WageAllocationInput& a) {
  return FieldReader(j)
      .optional("project_id", a.project_id)
      .optional("description", a.description)
      .optional("work_state", a.work_state)
      .required("hours", a.hours)
      .required("base_rate", a.base_rate)
      .defaulted("health_welfare_rate", a.health_welfare_rate, 0.0)
      .defaulted("health_welfare_as_cash", a.health_welfare_as_cash, false)
      .defaulted("pension_rate", a.pension_rate, 0.0)
      .defaulted("pension_as_cash", a.pension_as_cash, false)
      .defaulted("training_rate", a.training_rate, 0.0)
      .defaulted("training_as_cash", a.training_as_cash, false)
      .defaulted("other_fringe_rate", a.other_fringe_rate, 0.0)
      .defaulted("other_fringe_as_cash", a.other_fringe_as_cash, false)
      .status();
}
VQ_JSON_FROM_INPUT(WageAllocationInput)

void to_json(json& nlohmann_json_j, const WageAllocationInput& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(project_id, description, work_state, hours, base_rate, health_welfare_rate,
              health_welfare_as_cash, pension_rate, pension_as_cash, training_rate,
              training_as_cash, other_fringe_rate, other_fringe_as_cash)
}

Status read_input(const json& j, PayrollInput& in) {
  std::optional<std::vector<WageAllocationInput>> allocations;
  auto status = FieldReader(j)
                    .required("regular_hours", in.regular_hours)
                    .required("overtime_hours", in.overtime_hours)
                    .defaulted("double_time_hours", in.double_time_hours, 0.0)
                    .required("bonus", in.bonus)
                    .required("commission", in.commission)
                    .defaulted("tips", in.tips, 0.0)
                    .defaulted("cash_tips", in.cash_tips, 0.0)
                    .required("reimbursements", in.reimbursements)
                    .defaulted("advance_amount", in.advance_amount, 0.0)
                    .defaulted("advance_repayment", in.advance_repayment, 0.0)
                    .required("ytd_gross_wages", in.ytd_gross_wages)
                    .defaulted("ytd_fica_wages", in.ytd_fica_wages, 0.0)
                    .defaulted("vacation_hours", in.vacation_hours, 0.0)
                    .defaulted("sick_hours", in.sick_hours, 0.0)
                    .optional("wage_allocations", allocations)
                    .optional("work_state", in.work_state)
                    .defaulted("supplemental_flat", in.supplemental_flat, false)
                    .defaulted("off_cycle", in.off_cycle, false)
                    .status();
  if (!status) return status;
  in.wage_allocations = allocations ? std::move(*allocations) : std::vector<WageAllocationInput>{};
  return {};
}
VQ_JSON_FROM_INPUT(PayrollInput)

void to_json(json& nlohmann_json_j, const PayrollInput& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(regular_hours, overtime_hours, double_time_hours, bonus, commission, tips, cash_tips,
              reimbursements, advance_amount, advance_repayment, ytd_gross_wages, ytd_fica_wages,
              vacation_hours, sick_hours, wage_allocations, work_state, supplemental_flat,
              off_cycle)
}

Result<Garnishment> map_garnishment_row(const db::Statement& st) {
  using namespace rows;
  Garnishment g;
  VQ_READ(g.id, int64(st, "id"));
  VQ_READ(g.employee_id, int64(st, "employee_id"));
  VQ_READ(g.garnishment_type, text(st, "garnishment_type"));
  VQ_READ(g.description, opt_text(st, "description"));
  VQ_READ(g.method, text(st, "method"));
  VQ_READ(g.amount, amount(st, "amount"));
  VQ_READ(g.percent, amount(st, "percent"));
  VQ_READ(g.max_percent, amount(st, "max_percent"));
  VQ_READ(g.priority, int32(st, "priority"));
  VQ_READ(g.is_active, flag64_exact(st, "is_active"));
  VQ_READ(g.created_at, opt_text(st, "created_at"));
  return g;
}

void to_json(json& nlohmann_json_j, const Garnishment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, employee_id, garnishment_type, description, method, amount, percent, max_percent,
              priority, is_active, created_at)
}

Status read_input(const json& j, PayrollItemSplit& s) {
  return FieldReader(j)
      .optional("class_id", s.class_id)
      .optional("account_id", s.account_id)
      .required("hours", s.hours)
      .status();
}
VQ_JSON_FROM_INPUT(PayrollItemSplit)

void to_json(json& nlohmann_json_j, const PayrollItemSplit& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(class_id, account_id, hours)
}

Result<PtoLedgerEntry> map_pto_ledger_row(const db::Statement& st) {
  using namespace rows;
  PtoLedgerEntry e;
  VQ_READ(e.id, int64(st, "id"));
  VQ_READ(e.entry_date, text(st, "entry_date"));
  VQ_READ(e.leave_type, text(st, "leave_type"));
  VQ_READ(e.kind, text(st, "kind"));
  VQ_READ(e.hours, amount(st, "hours"));
  VQ_READ(e.balance_after, amount(st, "balance_after"));
  VQ_READ(e.pay_run_id, opt_int64(st, "pay_run_id"));
  VQ_READ(e.note, opt_text(st, "note"));
  return e;
}

void to_json(json& nlohmann_json_j, const PtoLedgerEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, entry_date, leave_type, kind, hours, balance_after, pay_run_id, note)
}

Status read_input(const json& j, PayRunFilter& f) {
  return FieldReader(j)
      .optional("status", f.status)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(PayRunFilter)

void to_json(json& j, const PayRunFilter& f) {
  const auto or_null = [](const auto& v) { return v ? json(*v) : json(nullptr); };
  j = json{{"status", or_null(f.status)},
           {"date_from", or_null(f.date_from)},
           {"date_to", or_null(f.date_to)},
           {"page", or_null(f.page)},
           {"per_page", or_null(f.per_page)}};
}

Result<PayRunListRow> map_pay_run_list_row(const db::Statement& st) {
  using namespace rows;
  PayRunListRow r;
  std::string status;
  VQ_READ(r.id, int64(st, "id"));
  VQ_READ(r.pay_run_number, text(st, "pay_run_number"));
  VQ_READ(r.pay_period_start, text(st, "pay_period_start"));
  VQ_READ(r.pay_period_end, text(st, "pay_period_end"));
  VQ_READ(r.pay_date, text(st, "pay_date"));
  VQ_READ(status, text_or(st, "status", "draft"));
  r.status = parse_pay_run_status(status);
  VQ_READ(r.total_gross_pay, amount_or(st, "total_gross_pay", 0));
  VQ_READ(r.total_net_pay, amount_or(st, "total_net_pay", 0));
  VQ_READ(r.employee_count, int32(st, "employee_count"));
  return r;
}

void to_json(json& nlohmann_json_j, const PayRunListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, pay_run_number, pay_period_start, pay_period_end, pay_date, status,
              total_gross_pay, total_net_pay, employee_count)
}

Result<PayrollLocalTax> map_payroll_local_tax_row(const db::Statement& st) {
  using namespace rows;
  PayrollLocalTax t;
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.payroll_item_id, int64(st, "payroll_item_id"));
  VQ_READ(t.local_tax_id, int64(st, "local_tax_id"));
  VQ_READ(t.taxable_wages, amount(st, "taxable_wages"));
  VQ_READ(t.tax_amount, amount(st, "tax_amount"));
  VQ_READ(t.is_employer_paid, flag64_exact(st, "is_employer_paid"));
  VQ_READ(t.tax_name, opt_text(st, "name"));
  return t;
}

void to_json(json& nlohmann_json_j, const PayrollLocalTax& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, payroll_item_id, local_tax_id, taxable_wages, tax_amount, is_employer_paid,
              tax_name)
}

Result<LocalTaxSummaryLine> map_local_tax_summary_row(const db::Statement& st) {
  using namespace rows;
  LocalTaxSummaryLine l;
  VQ_READ(l.local_tax_id, int64(st, "local_tax_id"));
  VQ_READ(l.tax_name, text(st, "tax_name"));
  VQ_READ(l.jurisdiction, opt_text(st, "jurisdiction"));
  VQ_READ(l.total_taxable_wages, amount(st, "total_taxable_wages"));
  VQ_READ(l.total_tax_amount, amount(st, "total_tax_amount"));
  VQ_READ(l.is_employer_paid, flag64_exact(st, "is_employer_paid"));
  return l;
}

void to_json(json& nlohmann_json_j, const LocalTaxSummaryLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(local_tax_id, tax_name, jurisdiction, total_taxable_wages, total_tax_amount,
              is_employer_paid)
}

}  // namespace velquorn::models
