#pragma once
// The recurring-invoice commands: keeping the templates (list, read, create, update, delete) and
// issuing from them (the due list, a preview, one template now, every due template).
#include <cstdint>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/sales/invoice.h"
#include "models/sales/recurring_invoice.h"
#include "services/sales/recurring_invoice_service.h"

namespace velquorn {

void register_recurring_invoice_commands(app::CommandTable& table);

namespace recurring_invoice_commands {

Result<std::vector<models::RecurringInvoiceListRow>> get_recurring_invoices(
    db::Database& db, models::RecurringInvoiceFilter filter);
Result<models::RecurringInvoice> create_recurring_invoice(db::Database& db, models::RecurringInvoice recurring);
Result<models::RecurringInvoice> update_recurring_invoice(db::Database& db, models::RecurringInvoice recurring);

// Active templates whose next run has come (the local date), end date or not.
Result<std::vector<models::RecurringInvoiceListRow>> get_due_recurring_invoices(db::Database& db);
Result<models::Invoice> preview_recurring_invoice(db::Database& db, std::int64_t id);
Result<recurring_invoice_service::GeneratedRecurringInvoice> generate_single_recurring_invoice(
    db::Database& db, const security::SessionKey& key, std::int64_t id);
Result<std::vector<recurring_invoice_service::GeneratedRecurringInvoice>> process_recurring_invoices(
    db::Database& db, const security::SessionKey& key);

}  // namespace recurring_invoice_commands
}  // namespace velquorn
