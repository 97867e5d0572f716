#pragma once
// Recurring invoices: keeping the templates, and issuing invoices from them through the invoice
// core. An issue dates the invoice its next run date, each line taxed as the invoice editor taxes
// it, moves the template's schedule one step on from that date, and, when the company sends
// recurring invoices automatically, posts the invoice and e-mails it once the books are committed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/sales/invoice.h"
#include "models/sales/recurring_invoice.h"
#include "services/mail/email_service.h"

namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::recurring_invoice_service {

using models::GeneratedRecurringInvoice;
using models::RecurringInvoice;

// NotFound "Recurring invoice {id} not found" for any failure to read it (no row, a customer row
// that is gone, a column that does not read).
Result<RecurringInvoice> load_recurring_invoice(db::Database& db, std::int64_t id);
// The templates store what they are given: dates, counts and the template text are not checked
// here (the customer is, by its foreign key). Insert answers the new id.
Result<std::int64_t> insert_recurring_invoice(db::Database& db, const RecurringInvoice& r);
// Validation "Recurring invoice ID required" without an id.
Status modify_recurring_invoice(db::Database& db, const RecurringInvoice& r);
// Invoices already issued keep no link to their template and stay as they are.
Status remove_recurring_invoice(db::Database& db, std::int64_t id);
// Ordered by next run date. `today` is the date due_only compares with.
Result<std::vector<models::RecurringInvoiceListRow>> query_recurring_invoices(
    db::Database& db, const models::RecurringInvoiceFilter& filter, std::string_view today);
Status set_recurring_invoice_run_dates(db::Database& db, std::int64_t id, std::string_view last_run_date,
                                       std::string_view next_run_date);

// The invoice the next issue would make, numbered with the counter as it stands; nothing is
// written or reserved.
Result<models::Invoice> preview_invoice(db::Database& db, const RecurringInvoice& r);

// Sends one issued invoice. Sending a sales document renders its PDF, which sits above this
// folder, so the caller hands the sender in (the documents' `send_entity_email`).
using InvoiceSender = std::function<Result<email_service::EmailResult>(
    db::Database&, const security::SessionKey&, const email_service::SendEmailRequest&,
    const email_service::SmtpOptions&)>;

// How an automatic send goes out, and where: the tests point `smtp` at their own mail server's
// authority. Every caller names the sender, so no invoice it makes can skip its e-mail for want of one.
struct SendOptions {
  InvoiceSender send;
  email_service::SmtpOptions smtp;
};

// Issues one invoice now, whatever the template's state or dates: the invoice and the moved run
// dates in one transaction, the template's row read again inside it (a template deleted
// meanwhile is not found and nothing is written).
Result<GeneratedRecurringInvoice> generate_invoice(db::Database& db, const security::SessionKey& key,
                                                   const RecurringInvoice& r,
                                                   const SendOptions& options);
// Issues every template due on the local date: active, its next run on or before today and not
// past its end, in next-run order, each missed period on its own date (at most 36 a template per
// run). A template that fails is logged and skipped; one that another call issued after this
// batch read it is skipped without a word.
Result<std::vector<GeneratedRecurringInvoice>> run_due_recurring_invoices(
    db::Database& db, const security::SessionKey& key, const SendOptions& options);

}  // namespace velquorn::recurring_invoice_service
