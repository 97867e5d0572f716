#include "models/company/company_settings.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<CompanySettings> map_company_settings_row(const db::Statement& st) {
  using namespace rows;
  CompanySettings s;
  VQ_READ(s.id, int64(st, 0));
  VQ_READ(s.company_name, text(st, 1));
  VQ_READ(s.address_line1, opt_text(st, 2));
  VQ_READ(s.address_line2, opt_text(st, 3));
  VQ_READ(s.city, opt_text(st, 4));
  VQ_READ(s.state, opt_text(st, 5));
  VQ_READ(s.postal_code, opt_text(st, 6));
  VQ_READ(s.country, opt_text(st, 7));
  VQ_READ(s.phone, opt_text(st, 8));
  VQ_READ(s.email, opt_text(st, 9));
  VQ_READ(s.website, opt_text(st, 10));
  VQ_READ(s.tax_id, opt_text(st, 11));
  VQ_READ(s.logo_path, opt_text(st, 12));
  VQ_READ(s.currency_code, text(st, 13));
  VQ_READ(s.fiscal_year_start_month, int32(st, 14));
  VQ_READ(s.invoice_prefix, text(st, 15));
  VQ_READ(s.estimate_prefix, text(st, 16));
  VQ_READ(s.next_invoice_number, int32(st, 17));
  VQ_READ(s.next_estimate_number, int32(st, 18));
  VQ_READ(s.default_payment_terms, int32(st, 19));
  VQ_READ(s.created_at, opt_text(st, 20));
  VQ_READ(s.updated_at, opt_text(st, 21));
  // The query coalesces these; a NULL gets the same default here so a plain query reads alike.
  VQ_READ(s.late_fee_enabled, flag32_exact_or(st, 22, false));
  VQ_READ(s.late_fee_type, text_or(st, 23, "percent"));
  VQ_READ(s.late_fee_value, amount_or(st, 24, 0));
  VQ_READ(s.late_fee_grace_days, int32_or(st, 25, 0));
  VQ_READ(s.reminder_enabled, flag32_exact_or(st, 26, false));
  VQ_READ(s.reminder_days_before_due, int32_or(st, 27, 3));
  VQ_READ(s.reminder_days_after_due, text_or(st, 28, "1,7,14"));
  VQ_READ(s.reminder_auto_send, flag32_exact_or(st, 29, false));
  VQ_READ(s.entity_type, text_or(st, 30, "sole_proprietorship"));
  VQ_READ(s.auto_send_recurring_invoices, flag32_exact_or(st, 31, false));
  VQ_READ(s.default_reporting_basis, text_or(st, 32, "accrual"));
  VQ_READ(s.federal_depositor_status, opt_text(st, 33));
  VQ_READ(s.state_employer_id, opt_text(st, 34));
  VQ_READ(s.late_fee_repeat_days, int32_or(st, 35, 0));
  return s;
}

void to_json(json& nlohmann_json_j, const CompanySettings& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, company_name, address_line1, address_line2, city, state, postal_code, country,
              phone, email, website, tax_id, logo_path, currency_code, fiscal_year_start_month,
              invoice_prefix, estimate_prefix, next_invoice_number, next_estimate_number,
              default_payment_terms, late_fee_enabled, late_fee_type, late_fee_value,
              late_fee_grace_days, late_fee_repeat_days, reminder_enabled,
              reminder_days_before_due, reminder_days_after_due, reminder_auto_send, entity_type,
              auto_send_recurring_invoices, default_reporting_basis, federal_depositor_status,
              state_employer_id, created_at, updated_at)
}

Status read_input(const json& j, CompanySettings& s) {
  return FieldReader(j)
      .required("id", s.id)
      .required("company_name", s.company_name)
      .optional("address_line1", s.address_line1)
      .optional("address_line2", s.address_line2)
      .optional("city", s.city)
      .optional("state", s.state)
      .optional("postal_code", s.postal_code)
      .optional("country", s.country)
      .optional("phone", s.phone)
      .optional("email", s.email)
      .optional("website", s.website)
      .optional("tax_id", s.tax_id)
      .optional("logo_path", s.logo_path)
      .required("currency_code", s.currency_code)
      .required("fiscal_year_start_month", s.fiscal_year_start_month)
      .required("invoice_prefix", s.invoice_prefix)
      .required("estimate_prefix", s.estimate_prefix)
      .required("next_invoice_number", s.next_invoice_number)
      .required("next_estimate_number", s.next_estimate_number)
      .required("default_payment_terms", s.default_payment_terms)
      .defaulted("late_fee_enabled", s.late_fee_enabled, false)
      .defaulted("late_fee_type", s.late_fee_type, "percent")
      .defaulted("late_fee_value", s.late_fee_value, 0.0)
      .defaulted("late_fee_grace_days", s.late_fee_grace_days, 0)
      .defaulted("late_fee_repeat_days", s.late_fee_repeat_days, 0)
      .defaulted("reminder_enabled", s.reminder_enabled, false)
      .defaulted("reminder_days_before_due", s.reminder_days_before_due, 3)
      .defaulted("reminder_days_after_due", s.reminder_days_after_due, "1,7,14")
      .defaulted("reminder_auto_send", s.reminder_auto_send, false)
      .defaulted("entity_type", s.entity_type, "sole_proprietorship")
      .defaulted("auto_send_recurring_invoices", s.auto_send_recurring_invoices, false)
      .defaulted("default_reporting_basis", s.default_reporting_basis, "accrual")
      .optional("federal_depositor_status", s.federal_depositor_status)
      .optional("state_employer_id", s.state_employer_id)
      .optional("created_at", s.created_at)
      .optional("updated_at", s.updated_at)
      .status();
}

Result<CompanySettings> parse_company_settings_input(const json& j) {
  CompanySettings s;
  if (auto r = read_input(j, s); !r) return fail(r.error());
  return s;
}
VQ_JSON_FROM_INPUT(CompanySettings)

}  // namespace velquorn::models
