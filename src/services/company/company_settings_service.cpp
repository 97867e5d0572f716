/*
 * Reads and rewrites the single settings row with id 1. A save goes through three steps: the row
 * is loaded to learn the old entity type, the range check and UPDATE run inside an audited write,
 * and the row is loaded again for the answer. The plain row update can also be called by itself,
 * and then nothing here writes an audit entry.
 */
#include "services/company/company_settings_service.h"

#include "common/money.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/execute.h"
#include "services/security/audit_service.h"

namespace velquorn::company_settings_service {

Result<models::CompanySettings> load_company_settings(db::Database& db) {
  auto c = db.lock();
  return db::found_or(db::query_one(c, models::kCompanySettingsSelect, models::map_row<models::CompanySettings>),
                      AppError::database(std::string(kSettingsMissing)));
}

// The range check comes before the lock and the SQL, so a refused late fee leaves the whole row
// untouched. Only the exact text "percent" selects the percentage check.
Status update_company_settings_row(db::Database& db, const models::CompanySettings& s) {
  // A percentage late fee is a share of the balance; any other kind is an amount.
  if (auto r = s.late_fee_type == "percent" ? money::check_percent(s.late_fee_value, "Late fee")
                                            : money::check_amount(s.late_fee_value, "Late fee");
      !r)
    return r;
  // The numbers ?1 to ?33 follow the order of the arguments passed to execute below, so a new
  // column needs its place in both lists. MAX with two arguments works per row: with 120 stored, a
  // given 100 keeps 120 and a given 150 stores 150, so a stale settings page cannot bring used
  // document numbers back.
  static constexpr std::string_view kUpdate =
      "UPDATE company_settings SET company_name = ?1, address_line1 = ?2, address_line2 = ?3, "
      "city = ?4, state = ?5, postal_code = ?6, country = ?7, phone = ?8, email = ?9, "
      "website = ?10, tax_id = ?11, logo_path = ?12, currency_code = ?13, "
      "fiscal_year_start_month = ?14, invoice_prefix = ?15, estimate_prefix = ?16, "
      "next_invoice_number = MAX(next_invoice_number, ?17), "
      "next_estimate_number = MAX(next_estimate_number, ?18), default_payment_terms = ?19, "
      "late_fee_enabled = ?20, late_fee_type = ?21, late_fee_value = ?22, "
      "late_fee_grace_days = ?23, reminder_enabled = ?24, reminder_days_before_due = ?25, "
      "reminder_days_after_due = ?26, reminder_auto_send = ?27, entity_type = ?28, "
      "auto_send_recurring_invoices = ?29, default_reporting_basis = ?30, "
      "federal_depositor_status = ?31, state_employer_id = ?32, late_fee_repeat_days = ?33, "
      "updated_at = datetime('now') WHERE id = 1";
  auto c = db.lock();
  return db::execute(c, kUpdate, s.company_name, s.address_line1, s.address_line2, s.city, s.state, s.postal_code,
               s.country, s.phone, s.email, s.website, s.tax_id, s.logo_path, s.currency_code,
               s.fiscal_year_start_month, s.invoice_prefix, s.estimate_prefix,
               s.next_invoice_number, s.next_estimate_number, s.default_payment_terms,
               s.late_fee_enabled, s.late_fee_type, s.late_fee_value, s.late_fee_grace_days,
               s.reminder_enabled, s.reminder_days_before_due, s.reminder_days_after_due,
               s.reminder_auto_send, s.entity_type, s.auto_send_recurring_invoices,
               s.default_reporting_basis, s.federal_depositor_status, s.state_employer_id,
               s.late_fee_repeat_days > 0 ? s.late_fee_repeat_days : 0);
}

Result<models::CompanySettings> update_company_settings(db::Database& db,
                                                        const models::CompanySettings& settings) {
  // Only to notice a change of entity type; a failed read just means no audit entry.
  auto before = load_company_settings(db);

  // Through the host the row's snapshot is its history: settings saved as they were leave none.
  std::optional<audit_service::RowBefore> row;
  // The first callable does the write and the second decides on the audit entry. The second
  // dereferences `row` without a check, so it relies on the first having filled it.
  auto stored = audit_service::write_audited(
      db,
      [&] {
        // The snapshot has to be taken before the UPDATE, otherwise there would be no earlier
        // state to compare with.
        row.emplace(db, "company_settings", 1);
        return update_company_settings_row(db, settings);
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        // `before` is tested ahead of its use because the earlier load may have failed.
        if (row->unchanged() || !before || before->entity_type == settings.entity_type) return std::nullopt;
        return audit_service::AuditRow{"company_settings", 1, "UPDATE",
                                       json{{"entity_type", before->entity_type}}.dump(),
                                       json{{"entity_type", settings.entity_type}}.dump()};
      });
  if (!stored) return fail(stored.error());
  // The answer is read back because it can differ from `settings`: the document numbers may have
  // stayed higher, and `updated_at` is set by the database.
  return load_company_settings(db);
}

}  // namespace velquorn::company_settings_service
