#pragma once
// An invoice (one row of `invoices` with its customer's display name) and its lines.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"
#include "models/sales/customer.h"

namespace velquorn::models {

enum class InvoiceStatus { Draft, Sent, Viewed, Partial, Paid, Overdue, Void };
inline constexpr std::array<std::string_view, 7> kInvoiceStatusWords = {
    "draft", "sent", "viewed", "partial", "paid", "overdue", "void"};

// A stored status: one of the seven words exactly; any other text reads as draft.
// From the page: one of the seven words, anything else is refused.
VQ_ENUM(InvoiceStatus, kInvoiceStatusWords, InvoiceStatus::Draft);
inline constexpr auto parse_invoice_status = record::stored_kind<InvoiceStatus>;

// A free label/value pair shown on a document line.
struct LineAttribute {
  std::string label;
  std::string value;
};
VQ_RECORD(LineAttribute, no_rows, VQ_REQ(label), VQ_REQ(value));

// A line's attributes as stored: NULL, blank or unreadable text reads as none.
Result<std::vector<LineAttribute>> read_line_attributes(const db::Statement& st, const rows::Col& c);

// What is sold on a line of an invoice or an estimate, and at what price: the same columns and
// keys in both.
struct SoldLine {
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> service_id;
  std::int32_t line_order = 0;
  std::string description;
  double quantity = 1.0;
  double unit_price = 0;
  double discount_percent = 0;
  std::optional<std::int64_t> tax_rate_id;
  std::vector<LineAttribute> attributes;
};
// `description` is required; quantity defaults to one unit, the other amounts to 0. A service id
// (added by a later schema step) that cannot be read from a row gives none.
VQ_FIELDS(SoldLine,
          VQ_OPT(product_id), VQ_OPT(service_id).lenient(std::nullopt), VQ_DEF(line_order, 0),
          VQ_REQ(description), VQ_DEF(quantity, 1.0), VQ_DEF(unit_price, 0.0),
          VQ_DEF(discount_percent, 0.0), VQ_OPT(tax_rate_id),
          VQ_DEF(attributes, empty).row_with(&read_line_attributes));

// The totals of an invoice or an estimate, each 0 unless given.
struct SalesDocumentTotals {
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  double discount_percent = 0;
  double total = 0;
};
VQ_FIELDS(SalesDocumentTotals,
          VQ_DEF(subtotal, 0.0), VQ_DEF(tax_amount, 0.0), VQ_DEF(discount_amount, 0.0),
          VQ_DEF(discount_percent, 0.0), VQ_DEF(total, 0.0));

struct InvoiceLineItem : SoldLine {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> invoice_id;
  // What is sold: SoldLine.
  std::optional<std::int64_t> sales_order_line_item_id;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  double tax_amount = 0;
  double line_total = 0;
};

// The ids added by later schema steps are read leniently from a row; a NULL in a required amount
// fails it.
VQ_RECORD(InvoiceLineItem, table("invoice_line_items"),
          VQ_OPT(id), VQ_OPT(invoice_id), VQ_GROUP(SoldLine),
          VQ_OPT(sales_order_line_item_id).lenient(std::nullopt),
          VQ_OPT(class_id).lenient(std::nullopt), VQ_OPT(location_id).lenient(std::nullopt),
          VQ_DEF(tax_amount, 0.0), VQ_DEF(line_total, 0.0),
          skip_column("created_at"),
          skip_column("row_version"),
          skip_column("created_by"),
          skip_column("updated_by"));

struct Invoice : SalesDocumentTotals {
  std::optional<std::int64_t> id;
  std::string invoice_number;
  std::int64_t customer_id = 0;
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
  std::optional<std::int64_t> estimate_id;
  std::optional<std::int64_t> sales_order_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> tax_rate_id;
  Date invoice_date;
  Date due_date;
  InvoiceStatus status = InvoiceStatus::Draft;
  // The totals: SalesDocumentTotals.
  double amount_paid = 0;
  double balance_due = 0;
  double freight_amount = 0;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> ship_via;
  std::optional<std::string> customer_po_number;
  std::optional<Date> expected_date;
  std::optional<std::string> bill_to;
  std::optional<std::string> ship_to;
  std::optional<std::string> footer;
  std::optional<std::string> sent_at;
  std::optional<std::string> viewed_at;
  std::optional<std::string> paid_at;
  std::optional<std::int64_t> journal_entry_id;
  std::vector<InvoiceLineItem> line_items;
  std::optional<std::string> customer_name;
  std::optional<std::string> last_reminder_sent_at;
  std::int32_t reminder_count = 0;
  std::optional<Date> next_reminder_date;
  double late_fee_amount = 0;
  std::optional<std::string> late_fee_applied_at;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// The invoice query, read by column name (map_invoice_row). Loaders add their WHERE clause (one
// invoice: " WHERE i.id = ?1").
// The columns both invoice queries select.
#define VQ_INVOICE_HEAD_COLUMNS                                                                 \
  "SELECT i.id, i.invoice_number, i.customer_id, i.estimate_id, i.invoice_date, i.due_date, "   \
  "i.status, i.subtotal, i.tax_amount, i.discount_amount, i.discount_percent, i.total, "        \
  "i.amount_paid, i.balance_due, i.notes, i.terms, i.footer, i.sent_at, i.viewed_at, "          \
  "i.paid_at, i.journal_entry_id, i.created_at, i.updated_at, "                                 \
  VQ_CUSTOMER_DISPLAY_NAME("c") " AS customer_name, "                                           \
  "i.last_reminder_sent_at, COALESCE(i.reminder_count, 0) AS reminder_count, "                  \
  "i.next_reminder_date, COALESCE(i.late_fee_amount, 0) AS late_fee_amount, "                   \
  "i.late_fee_applied_at, "

inline constexpr std::string_view kInvoiceSelect =
    VQ_INVOICE_HEAD_COLUMNS "i.project_id, "
    "i.sales_order_id AS sales_order_id, i.tax_rate_id AS tax_rate_id, i.ship_via AS ship_via, "
    "COALESCE(i.freight_amount, 0) AS freight_amount, "
    "COALESCE(i.currency_code, 'USD') AS currency_code, "
    "COALESCE(i.exchange_rate, 1.0) AS exchange_rate, "
    "i.customer_po_number AS customer_po_number, i.expected_date AS expected_date, "
    "i.bill_to AS bill_to, i.ship_to AS ship_to, i.row_version AS row_version "
    "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id";

// The invoice columns of the late-fee and reminder lists. Those lists never select the project,
// the currency or the address blocks, so their invoices carry none, "USD", 1.0 and no blocks
// whatever is stored.
inline constexpr std::string_view kInvoiceListSelect =
    VQ_INVOICE_HEAD_COLUMNS "i.ship_via, COALESCE(i.freight_amount, 0) AS freight_amount, "
    "i.row_version AS row_version "
    "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id";

// One row of either invoice query; `line_items` is left empty for the loader to fill.
Result<Invoice> map_invoice_row(const db::Statement& st);

// A line's attributes as stored text: NULL, blank or unreadable text reads as none.
std::vector<LineAttribute> parse_line_attributes(const std::optional<std::string>& stored);
// The text to store: the pairs with something in their label or value, as compact JSON; none
// (NULL) when no pair is left.
std::optional<std::string> serialize_line_attributes(const std::vector<LineAttribute>& attributes);

// Which invoices the list shows; every field may be absent.
struct InvoiceFilter {
  std::optional<std::string> status;
  std::optional<std::int64_t> customer_id;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
  std::optional<std::string> search;
  std::optional<bool> overdue_only;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;
};
VQ_RECORD(InvoiceFilter, no_rows,
          VQ_OPT(status), VQ_OPT(customer_id), VQ_OPT(date_from), VQ_OPT(date_to), VQ_OPT(search),
          VQ_OPT(overdue_only), VQ_OPT(page), VQ_OPT(per_page), VQ_OPT(sort_by), VQ_OPT(sort_dir));

// One row of the invoice list.
struct InvoiceSummary {
  std::int64_t id = 0;
  std::string invoice_number;
  std::int64_t customer_id = 0;
  std::string customer_name;  // "" for a customer without a name, or a missing customer
  Date invoice_date;
  Date due_date;
  InvoiceStatus status = InvoiceStatus::Draft;
  double total = 0;
  double balance_due = 0;
  // The figures above are in this currency; at this rate to the company's.
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
};
// Read by position; a customer without any name (or a missing one) lists with an empty name.
VQ_REPLY(InvoiceSummary, by_position,
         VQ_OUT(id), VQ_OUT(invoice_number), VQ_OUT(customer_id), VQ_OUT(customer_name).row_or(""),
         VQ_OUT(invoice_date), VQ_OUT(due_date), VQ_OUT(status), VQ_OUT(total), VQ_OUT(balance_due),
         VQ_OUT(currency_code).row_or("USD"), VQ_OUT(exchange_rate).row_or(1.0));

// Requires invoice_number, customer_id, invoice_date and due_date (the first missing one is
// named); everything else has its default. Its rows come from kInvoiceSelect or
// kInvoiceListSelect, by column name: a NULL status fails the row, as do a missing carrier or
// freight column; the columns later schema steps added fall back quietly to their defaults, so
// that a query written before they existed still reads.
VQ_RECORD(Invoice, query_rows,
          VQ_OPT(id), VQ_REQ(invoice_number), VQ_REQ(customer_id),
          VQ_DEF(currency_code, "USD").lenient("USD"), VQ_DEF(exchange_rate, 1.0).lenient(1.0),
          VQ_OPT(estimate_id), VQ_OPT(sales_order_id).lenient(std::nullopt),
          VQ_OPT(project_id).lenient(std::nullopt), VQ_OPT(tax_rate_id).lenient(std::nullopt),
          VQ_REQ(invoice_date), VQ_REQ(due_date), VQ_DEF(status, InvoiceStatus::Draft).not_null(),
          VQ_GROUP(SalesDocumentTotals), VQ_DEF(amount_paid, 0.0),
          VQ_DEF(balance_due, 0.0), VQ_DEF(freight_amount, 0.0), VQ_OPT(notes), VQ_OPT(terms),
          VQ_OPT(ship_via), VQ_OPT(customer_po_number).lenient(std::nullopt),
          VQ_OPT(expected_date).lenient(std::nullopt), VQ_OPT(bill_to).lenient(std::nullopt),
          VQ_OPT(ship_to).lenient(std::nullopt), VQ_OPT(footer), VQ_OPT(sent_at),
          VQ_OPT(viewed_at), VQ_OPT(paid_at), VQ_OPT(journal_entry_id), VQ_DEF(line_items, empty),
          VQ_OPT(customer_name), VQ_OPT(last_reminder_sent_at), VQ_DEF(reminder_count, 0),
          VQ_OPT(next_reminder_date), VQ_DEF(late_fee_amount, 0.0), VQ_OPT(late_fee_applied_at),
          VQ_OPT(created_at), VQ_OPT(updated_at), VQ_OUT(row_version).lenient(0));

}  // namespace velquorn::models
