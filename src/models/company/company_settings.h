#pragma once
// The company's own settings: the one row of `company_settings` (id 1).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/postal_address.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct CompanySettings : PostalAddress {
  std::int64_t id = 1;
  std::string company_name;
  // The address lines: PostalAddress.
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> website;
  std::optional<std::string> tax_id;
  std::optional<std::string> logo_path;
  std::string currency_code;
  std::int32_t fiscal_year_start_month = 1;
  std::string invoice_prefix;
  std::string estimate_prefix;
  std::int32_t next_invoice_number = 0;
  std::int32_t next_estimate_number = 0;
  std::int32_t default_payment_terms = 0;
  bool late_fee_enabled = false;
  std::string late_fee_type = "percent";
  double late_fee_value = 0;
  std::int32_t late_fee_grace_days = 0;
  std::int32_t late_fee_repeat_days = 0;
  bool reminder_enabled = false;
  std::int32_t reminder_days_before_due = 3;
  std::string reminder_days_after_due = "1,7,14";  // comma-separated day counts
  bool reminder_auto_send = false;
  std::string entity_type = "sole_proprietorship";
  bool auto_send_recurring_invoices = false;
  std::string default_reporting_basis = "accrual";
  std::optional<std::string> federal_depositor_status;
  std::optional<std::string> state_employer_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

// The settings query; every column keeps its name (the coalesced ones by alias).
inline constexpr std::string_view kCompanySettingsSelect =
    "SELECT id, company_name, address_line1, address_line2, city, state, postal_code, country, "
    "phone, email, website, tax_id, logo_path, currency_code, fiscal_year_start_month, "
    "invoice_prefix, estimate_prefix, next_invoice_number, next_estimate_number, "
    "default_payment_terms, created_at, updated_at, "
    "COALESCE(late_fee_enabled, 0) AS late_fee_enabled, "
    "COALESCE(late_fee_type, 'percent') AS late_fee_type, "
    "COALESCE(late_fee_value, 0) AS late_fee_value, "
    "COALESCE(late_fee_grace_days, 0) AS late_fee_grace_days, "
    "COALESCE(reminder_enabled, 0) AS reminder_enabled, "
    "COALESCE(reminder_days_before_due, 3) AS reminder_days_before_due, "
    "COALESCE(reminder_days_after_due, '1,7,14') AS reminder_days_after_due, "
    "COALESCE(reminder_auto_send, 0) AS reminder_auto_send, "
    "COALESCE(entity_type, 'sole_proprietorship') AS entity_type, "
    "COALESCE(auto_send_recurring_invoices, 0) AS auto_send_recurring_invoices, "
    "COALESCE(default_reporting_basis, 'accrual') AS default_reporting_basis, "
    "federal_depositor_status, state_employer_id, "
    "COALESCE(late_fee_repeat_days, 0) AS late_fee_repeat_days "
    "FROM company_settings WHERE id = 1";

// id, company_name, currency_code, fiscal_year_start_month, the prefixes, the next numbers and
// default_payment_terms are required; the late-fee and reminder fields, entity type and
// reporting basis default as a new company has them. Rows by column name, as the query above
// names them (it coalesces the defaulted columns; a NULL gets the same default here, so a plain
// query reads alike); the four flags are true only for the stored value 1.
VQ_FIELDS(CompanySettings,
          VQ_REQ(id), VQ_REQ(company_name), VQ_GROUP(PostalAddress),
          VQ_OPT(phone), VQ_OPT(email), VQ_OPT(website), VQ_OPT(tax_id), VQ_OPT(logo_path),
          VQ_REQ(currency_code), VQ_REQ(fiscal_year_start_month), VQ_REQ(invoice_prefix),
          VQ_REQ(estimate_prefix), VQ_REQ(next_invoice_number), VQ_REQ(next_estimate_number),
          VQ_REQ(default_payment_terms),
          VQ_DEF(late_fee_enabled, false).row_or(false),
          VQ_DEF(late_fee_type, "percent").row_or("percent"),
          VQ_DEF(late_fee_value, 0.0).row_or(0.0),
          VQ_DEF(late_fee_grace_days, 0).row_or(0),
          VQ_DEF(late_fee_repeat_days, 0).row_or(0),
          VQ_DEF(reminder_enabled, false).row_or(false),
          VQ_DEF(reminder_days_before_due, 3).row_or(3),
          VQ_DEF(reminder_days_after_due, "1,7,14").row_or("1,7,14"),
          VQ_DEF(reminder_auto_send, false).row_or(false),
          VQ_DEF(entity_type, "sole_proprietorship").row_or("sole_proprietorship"),
          VQ_DEF(auto_send_recurring_invoices, false).row_or(false),
          VQ_DEF(default_reporting_basis, "accrual").row_or("accrual"),
          VQ_OPT(federal_depositor_status), VQ_OPT(state_employer_id),
          VQ_OPT(created_at), VQ_OPT(updated_at));
VQ_RECORD(CompanySettings, query_rows, VQ_GROUP(CompanySettings));

// The settings as the company's settings commands answer them: with the note an accountant's copy
// of the books carries (who it was made for and when), or none in the company's own books.
struct CompanySettingsReply : CompanySettings {
  std::optional<std::string> accountant_copy_of;
};
VQ_REPLY(CompanySettingsReply, no_rows, VQ_GROUP(CompanySettings), VQ_OUT(accountant_copy_of));

// The argument record of the host's `update_company_settings` operation.
struct CompanySettingsArgs {
  CompanySettings settings;
};
VQ_RECORD(CompanySettingsArgs, no_rows, VQ_REQ(settings));

}  // namespace velquorn::models
