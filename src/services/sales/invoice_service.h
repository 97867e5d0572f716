#pragma once
// Invoices: reading, numbering, creating, updating, voiding, deleting and listing them. Every
// writer ends by bringing the invoice's entry and collected tax in step (invoice_books.h) and its
// paid amount and status (invoice_payment_service.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/company/company_settings.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"

namespace velquorn::db {
class Database;
class Connection;
}  // namespace velquorn::db

namespace velquorn::models {
struct TaxRate;
}
namespace velquorn::tax_rate_service {
using TaxRate = models::TaxRate;
}

namespace velquorn::invoice_service {

using models::Invoice;
using models::InvoiceLineItem;

// The due date of an invoice dated `invoice_date` ("YYYY-MM-DD"; anything else counts from
// today's local date): that date plus the customer's payment terms in days (30 when the customer
// has none; negative terms fall before the invoice date). A missing customer is load_customer's
// error.
Result<std::string> compute_due_date(db::Database& db, std::int64_t customer_id,
                                     std::string_view invoice_date);

// --- loaders ------------------------------------------------------------------------------

// Reads the invoice with its lines. A sent, viewed or partly paid invoice whose due date lies
// before today's local date comes back overdue. Inside the caller's transaction that status is
// also stored, so it commits with the caller's work or not at all; called without one, the load
// writes nothing, so a call that loads an invoice and is then refused leaves the books as they
// were. A missing row is NotFound "Invoice {id} not found"; a failed marking, an unreadable row
// and unreadable lines are their errors.
Result<Invoice> load_invoice(db::Database& db, std::int64_t id);
// The invoice as the page reads it: loaded in a transaction of its own, so the overdue status it
// shows is stored as well, as the invoice list stores it.
Result<Invoice> read_invoice(db::Database& db, std::int64_t id);
// The invoice's lines in line order; the caller holds the lock.
Result<std::vector<InvoiceLineItem>> load_invoice_lines(db::Connection& conn, std::int64_t id);
// The same under a lock of its own.
Result<std::vector<InvoiceLineItem>> fetch_invoice_lines(db::Database& db, std::int64_t id);

// --- creating -------------------------------------------------------------------------------

// The field check of a submitted invoice (dates, amounts as sent, discount, lines), which every
// creator and the update run first. A failure is the validation kind, except "Invoice must have
// at least one line item", which the page has always shown bare.
Status check_invoice(const Invoice& invoice, bool require_number);

// The checks of the lines against each other and the customer.
Status check_invoice_lines(const Invoice& invoice);
// Settles the currency (the company's when blank) and the rate on file for the invoice date.
Status apply_invoice_exchange_rate(db::Database& db, Invoice& invoice);
// The tax on the invoice's freight, to cents: 0 without freight or without a freight-taxing rate.
Result<double> compute_freight_tax(db::Database& db, const Invoice& invoice);
// The rate (a percentage) that taxes freight for the customer and rate, if any: the given rate,
// else the customer's, else the active default, when it is active and its jurisdiction taxes
// freight; never for a tax-exempt customer.
Result<std::optional<double>> lookup_freight_tax_rate(db::Database& db, std::int64_t customer_id,
                                                      std::optional<std::int64_t> tax_rate_id);
// Every line's tax and total, then the invoice's subtotal, tax, discount, total and balance, each
// to cents; answers the balance due. The discount is discount_percent of the subtotal unless
// `discount` gives it (the part of a sales order that completes its billing).
double recompute_invoice_totals(Invoice& invoice, double freight_tax, std::optional<double> discount = std::nullopt);
// Each line's amount after the invoice's discount: the discount (discount_percent of the
// subtotal, to cents) spread over the lines in proportion to their amounts with
// allocate_by_weights, each line's amount less its share, to cents. What a line's tax is figured
// on and what it adds to taxable sales; freight is no line and takes no share.
std::vector<double> discounted_line_amounts(const Invoice& invoice);
// Each line whose rate is among `rates` taxed at that rate on its discounted amount, to cents,
// and its total set again; a line without a rate, or with one not among `rates`, keeps the tax it
// carries. The one rule of every writer that figures line taxes (the page's line editor keeps the
// same rule).
void tax_lines_at_rates(Invoice& invoice, std::span<const tax_rate_service::TaxRate> rates);
// The same at the company's active rates.
Status tax_lines_at_active_rates(db::Database& db, Invoice& invoice);
// Refuses a number another invoice carries (not the excluded one); blank numbers pass.
Status ensure_invoice_number_unique(db::Database& db, std::string_view number,
                                    std::optional<std::int64_t> exclude_id);

enum class DocumentKind { Invoice, Estimate };
// The next free document number: the prefix and the counter, skipping numbers already taken;
// the counter moves one past the number handed out.
Result<std::string> next_document_number(db::Database& db, DocumentKind kind);

// Inserts one line and answers its row id.
Result<std::int64_t> insert_invoice_line(db::Database& db, const InvoiceLineItem& line);

// Every new invoice comes in through one of these two, so none skips the check or its audit row
// ("invoices", INSERT, its number and total), which is written in the same transaction (the
// caller's when one is open).
//
// Checks, settles and writes a new invoice (numbered when its number is empty), takes its
// products out of stock, posts it when its status is a posted one and bills the given time
// entries on it. Answers the invoice as written, with its id, totals and entry.
Result<Invoice> create_invoice(db::Database& db, Invoice invoice,
                               const std::vector<std::int64_t>& time_entry_ids = {});
// An invoice brought in from another program's history: checked, settled and numbered as
// create_invoice does, and written with its status as given (a paid one paid in full) but with
// no entry, stock move or collected tax; the entry is posted when it is first paid, credited or
// voided here (ensure_invoice_entry).
Result<Invoice> create_invoice_history(db::Database& db, Invoice invoice);

// --- updating -------------------------------------------------------------------------------

// Checks the submitted invoice, then rewrites the stored one from it: its columns, all its lines
// (with their stock moves), its entry and collected tax, and its paid amount and status. Late
// fees survive. Audited as UPDATE with the status and total before and after.
Result<Invoice> update_invoice(db::Database& db, Invoice invoice);

// --- voiding and deleting ---------------------------------------------------------------------

// Voids an invoice (a void one stays as it is): time un-billed, stock back, sales orders
// reopened, entries reversed, money received refunded, credit applications released, payments
// marked void and the number freed with a "-VOID" suffix. Audited as UPDATE with the refund.
Status void_invoice(db::Database& db, std::int64_t id);
// Why the invoice may not be deleted (on the books, with payments, or void), or none; a failed
// read of the invoice or its payments is an error. An id with no row has no refusal.
Result<std::optional<std::string>> invoice_deletion_refusal(db::Database& db, std::int64_t id);
// Removes an invoice that never reached the books; an id with no row is no error. Its refusal
// (as the error's text, kind other) and the removal run in one transaction. Audited as DELETE.
Status delete_invoice(db::Database& db, std::int64_t id);

// --- listing --------------------------------------------------------------------------------

// Marks overdue invoices, then lists the filter's page of summaries, in one transaction: a list
// that fails stores no marking either.
Result<std::vector<models::InvoiceSummary>> query_invoices(db::Database& db,
                                                           const models::InvoiceFilter& filter);

// The overdue marking of every invoice past due as of today's local date; a failed write fails.
Status mark_overdue_invoices(db::Database& db);

}  // namespace velquorn::invoice_service
