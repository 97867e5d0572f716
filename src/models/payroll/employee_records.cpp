#include "models/payroll/employee_records.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Status read_input(const json& j, GarnishmentInput& in) {
  Garnishment& g = in.order;
  return FieldReader(j)
      .optional("id", in.id)
      .required("employee_id", g.employee_id)
      .required("garnishment_type", g.garnishment_type)
      .optional("description", g.description)
      .required("method", g.method)
      .required("amount", g.amount)
      .required("percent", g.percent)
      .required("max_percent", g.max_percent)
      .required("priority", g.priority)
      .required("is_active", g.is_active)
      .optional("created_at", g.created_at)
      .status();
}
VQ_JSON_FROM_INPUT(GarnishmentInput)

void to_json(json& j, const GarnishmentInput& in) {
  to_json(j, in.order);
  j["id"] = in.id;
}

Status read_input(const json& j, PriorPayroll& p) {
  return FieldReader(j)
      .optional("id", p.id)
      .required("employee_id", p.employee_id)
      .required("tax_year", p.tax_year)
      .required("as_of", p.as_of)
      .required("gross_wages", p.gross_wages)
      .required("box1_wages", p.box1_wages)
      .required("federal_tax", p.federal_tax)
      .required("state_tax", p.state_tax)
      .required("state_wages", p.state_wages)
      .required("ss_taxable_wages", p.ss_taxable_wages)
      .required("employee_ss_tax", p.employee_ss_tax)
      .required("medicare_taxable_wages", p.medicare_taxable_wages)
      .required("employee_medicare_tax", p.employee_medicare_tax)
      .required("ss_tips", p.ss_tips)
      .required("employer_ss_tax", p.employer_ss_tax)
      .required("employer_medicare_tax", p.employer_medicare_tax)
      .required("employer_futa", p.employer_futa)
      .status();
}
VQ_JSON_FROM_INPUT(PriorPayroll)

void to_json(json& nlohmann_json_j, const PriorPayroll& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, employee_id, tax_year, as_of, gross_wages, box1_wages, federal_tax, state_tax,
              state_wages, ss_taxable_wages, employee_ss_tax, medicare_taxable_wages,
              employee_medicare_tax, ss_tips, employer_ss_tax, employer_medicare_tax,
              employer_futa)
}

Result<PriorPayroll> map_prior_payroll_row(const db::Statement& st) {
  using namespace rows;
  PriorPayroll p;
  VQ_READ(p.id, int64(st, "id"));
  VQ_READ(p.employee_id, int64(st, "employee_id"));
  VQ_READ(p.tax_year, int32(st, "tax_year"));
  VQ_READ(p.as_of, text(st, "as_of"));
  VQ_READ(p.gross_wages, amount(st, "gross_wages"));
  VQ_READ(p.box1_wages, amount(st, "box1_wages"));
  VQ_READ(p.federal_tax, amount(st, "federal_tax"));
  VQ_READ(p.state_tax, amount(st, "state_tax"));
  VQ_READ(p.state_wages, amount(st, "state_wages"));
  VQ_READ(p.ss_taxable_wages, amount(st, "ss_taxable_wages"));
  VQ_READ(p.employee_ss_tax, amount(st, "employee_ss_tax"));
  VQ_READ(p.medicare_taxable_wages, amount(st, "medicare_taxable_wages"));
  VQ_READ(p.employee_medicare_tax, amount(st, "employee_medicare_tax"));
  VQ_READ(p.ss_tips, amount(st, "ss_tips"));
  VQ_READ(p.employer_ss_tax, amount(st, "employer_ss_tax"));
  VQ_READ(p.employer_medicare_tax, amount(st, "employer_medicare_tax"));
  VQ_READ(p.employer_futa, amount(st, "employer_futa"));
  return p;
}

Status read_input(const json& j, TaxPayment& p) {
  return FieldReader(j)
      .optional("id", p.id)
      .required("tax_type", p.tax_type)
      .required("payment_date", p.payment_date)
      .required("amount", p.amount)
      .required("period_start", p.period_start)
      .required("period_end", p.period_end)
      .optional("reference_number", p.reference_number)
      .optional("notes", p.notes)
      .optional("bank_account_id", p.bank_account_id)
      .status();
}
VQ_JSON_FROM_INPUT(TaxPayment)

void to_json(json& nlohmann_json_j, const TaxPayment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, tax_type, payment_date, amount, period_start, period_end, reference_number, notes,
              bank_account_id, journal_entry_id, created_at)
}

Result<TaxPayment> map_tax_payment_row(const db::Statement& st) {
  using namespace rows;
  TaxPayment p;
  VQ_READ(p.id, int64(st, "id"));
  VQ_READ(p.tax_type, text(st, "tax_type"));
  VQ_READ(p.payment_date, text(st, "payment_date"));
  VQ_READ(p.amount, amount(st, "amount"));
  VQ_READ(p.period_start, text(st, "period_start"));
  VQ_READ(p.period_end, text(st, "period_end"));
  VQ_READ(p.reference_number, opt_text(st, "reference_number"));
  VQ_READ(p.notes, opt_text(st, "notes"));
  VQ_READ(p.bank_account_id, opt_int64(st, "bank_account_id"));
  VQ_READ(p.journal_entry_id, opt_int64(st, "journal_entry_id"));
  VQ_READ(p.created_at, opt_text(st, "created_at"));
  return p;
}

Status read_input(const json& j, TaxPaymentFilter& f) {
  return FieldReader(j)
      .optional("tax_type", f.tax_type)
      .optional("year", f.year)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(TaxPaymentFilter)

void to_json(json& nlohmann_json_j, const TaxPaymentFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(tax_type, year, page, per_page)
}

void to_json(json& nlohmann_json_j, const TaxLiabilityPeriod& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(period, period_start, period_end, total_gross_wages, social_security, medicare, futa,
              suta, total_employer_taxes, employee_federal_tax, employee_state_tax,
              employee_social_security, employee_medicare, total_federal_liability,
              total_state_liability, total_liability, pay_run_count, tips, pretax_retirement,
              sec125, ss_taxable_wages, medicare_taxable_wages)
}

void to_json(json& nlohmann_json_j, const TaxLiabilitySummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(year, quarters, ytd_totals)
}

void to_json(json& nlohmann_json_j, const VoidedPaycheck& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(employee_id, employee_name, gross_pay, net_pay, check_number, voided_at, void_reason)
}

Status read_input(const json& j, TerminationRequest& r) {
  return FieldReader(j)
      .required("employee_id", r.employee_id)
      .required("termination_date", r.termination_date)
      .optional("final_pay_date", r.final_pay_date)
      .defaulted("pay_out_vacation", r.pay_out_vacation, false)
      .optional("reason", r.reason)
      .status();
}
VQ_JSON_FROM_INPUT(TerminationRequest)

void to_json(json& nlohmann_json_j, const TerminationRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(employee_id, termination_date, final_pay_date, pay_out_vacation, reason)
}

void to_json(json& nlohmann_json_j, const FinalPayPlan& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(employee_id, employee_name, pay_type, termination_date, paid_through, period_start,
              period_end, regular_hours, overtime_hours, double_time_hours, hours_from,
              hourly_rate, vacation_balance, vacation_payout)
}

void to_json(json& nlohmann_json_j, const NewHireReportRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(employee_id, name, hire_date, due_date, state, work_state, address, ssn_last_four,
              reported_on, overdue)
}

Status read_input(const json& j, WorkersCompClass& c) {
  return FieldReader(j)
      .optional("id", c.id)
      .required("code", c.code)
      .optional("description", c.description)
      .optional("state", c.state)
      .required("rate_per_100", c.rate_per_100)
      .defaulted("is_active", c.is_active, true)
      .status();
}
VQ_JSON_FROM_INPUT(WorkersCompClass)

void to_json(json& nlohmann_json_j, const WorkersCompClass& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, code, description, state, rate_per_100, is_active)
}

void to_json(json& nlohmann_json_j, const WorkersCompReportLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(class_id, code, description, rate_per_100, employee_count, gross_wages,
              overtime_premium, tips, reportable_payroll, premium)
}

void to_json(json& nlohmann_json_j, const WorkersCompReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, include_overtime_premium, lines, total_reportable,
              total_premium)
}

}  // namespace velquorn::models
