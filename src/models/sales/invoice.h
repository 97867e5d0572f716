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
#include "models/sales/customer.h"

namespace velquorn::models {

enum class InvoiceStatus { Draft, Sent, Viewed, Partial, Paid, Overdue, Void };
inline constexpr std::array<std::string_view, 7> kInvoiceStatusWords = {
    "draft", "sent", "viewed", "partial", "paid", "overdue", "void"};

std::string_view as_str(InvoiceStatus s);
// A stored status: one of the seven words exactly; any other text reads as draft.
InvoiceStatus parse_invoice_status(std::string_view stored);
void to_json(json& j, InvoiceStatus s);
// From the page: one of the seven words, anything else is refused.
Status read_input(const json& j, InvoiceStatus& out);
void from_json(const json& j, InvoiceStatus& out);

// A free label/value pair shown on a document line.
struct LineAttribute {
  std::string label;
  std::string value;
};
void to_json(json& j, const LineAttribute& a);
Status read_input(const json& j, LineAttribute& out);
void from_json(const json& j, LineAttribute& out);

struct InvoiceLineItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> invoice_id;
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> service_id;
  std::int32_t line_order = 0;
  std::string description;
  double quantity = 1.0;
  double unit_price = 0;
  double discount_percent = 0;
  std::optional<std::int64_t> tax_rate_id;
  std::vector<LineAttribute> attributes;
  std::optional<std::int64_t> sales_order_line_item_id;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  double tax_amount = 0;
  double line_total = 0;
};
void to_json(json& j, const InvoiceLineItem& l);
// `description` is required; quantity defaults to one unit, the other amounts to 0.
Status read_input(const json& j, InvoiceLineItem& out);
void from_json(const json& j, InvoiceLineItem& out);

struct Invoice {
  std::optional<std::int64_t> id;
  std::string invoice_number;
  std::int64_t customer_id = 0;
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
  std::optional<std::int64_t> estimate_id;
  std::optional<std::int64_t> sales_order_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> tax_rate_id;
  std::string invoice_date;
  std::string due_date;
  InvoiceStatus status = InvoiceStatus::Draft;
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  double discount_percent = 0;
  double total = 0;
  double amount_paid = 0;
  double balance_due = 0;
  double freight_amount = 0;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> ship_via;
  std::optional<std::string> customer_po_number;
  std::optional<std::string> expected_date;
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
  std::optional<std::string> next_reminder_date;
  double late_fee_amount = 0;
  std::optional<std::string> late_fee_applied_at;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// The invoice query. Positions 0 to 29 are read by position, the columns added to the table
// later by name. Loaders add their WHERE clause (one invoice: " WHERE i.id = ?1").
// The columns both invoice queries read by position (0 to 28).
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

// One row of the invoice query; `line_items` is left empty for the loader to fill.
Result<Invoice> map_invoice_row(const db::Statement& st);

// One row of `invoice_line_items` (SELECT *), by column name. The ids added by later schema steps
// are read leniently; a NULL in a required amount fails the row.
Result<InvoiceLineItem> map_invoice_line_row(const db::Statement& st);

// The invoice columns of the late-fee and reminder lists, in the order map_invoice_list_row
// reads them. Those lists never select the currency or the address blocks, so their invoices
// carry "USD", 1.0 and no blocks whatever is stored.
inline constexpr std::string_view kInvoiceListSelect =
    VQ_INVOICE_HEAD_COLUMNS "i.ship_via, COALESCE(i.freight_amount, 0) AS freight_amount, "
    "i.row_version AS row_version "
    "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id";
Result<Invoice> map_invoice_list_row(const db::Statement& st);

// A line's attributes as stored: NULL, blank or unreadable text reads as none.
std::vector<LineAttribute> parse_line_attributes(const std::optional<std::string>& stored);
// The text to store: the pairs with something in their label or value, as compact JSON; none
// (NULL) when no pair is left.
std::optional<std::string> serialize_line_attributes(const std::vector<LineAttribute>& attributes);

// Which invoices the list shows; every field may be absent.
struct InvoiceFilter {
  std::optional<std::string> status;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::string> search;
  std::optional<bool> overdue_only;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;
};
void to_json(json& j, const InvoiceFilter& f);
Status read_input(const json& j, InvoiceFilter& out);
void from_json(const json& j, InvoiceFilter& out);

// One row of the invoice list.
struct InvoiceSummary {
  std::int64_t id = 0;
  std::string invoice_number;
  std::int64_t customer_id = 0;
  std::string customer_name;  // "" for a customer without a name, or a missing customer
  std::string invoice_date;
  std::string due_date;
  InvoiceStatus status = InvoiceStatus::Draft;
  double total = 0;
  double balance_due = 0;
  // The figures above are in this currency; at this rate to the company's.
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
};
void to_json(json& j, const InvoiceSummary& s);

// All 41 keys in declaration order, the status as its word.
void to_json(json& j, const Invoice& inv);
// Requires invoice_number, customer_id, invoice_date and due_date (the first missing one is
// named); everything else has its default.
Status read_input(const json& j, Invoice& out);
Result<Invoice> parse_invoice_input(const json& j);
void from_json(const json& j, Invoice& out);

}  // namespace velquorn::models
