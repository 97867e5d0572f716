#include "models/sales/invoice.h"

#include <fmt/format.h>

#include "common/text.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

std::string_view as_str(InvoiceStatus s) { return word_of(s, kInvoiceStatusWords); }

InvoiceStatus parse_invoice_status(std::string_view stored) {
  return match_word(stored, kInvoiceStatusWords, InvoiceStatus::Draft);
}

void to_json(json& j, InvoiceStatus s) { j = as_str(s); }

Status read_input(const json& j, InvoiceStatus& out) {
  return read_word_strict(j, kInvoiceStatusWords, out);
}
VQ_JSON_FROM_INPUT(InvoiceStatus)

void to_json(json& nlohmann_json_j, const LineAttribute& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(label, value)
}

Status read_input(const json& j, LineAttribute& a) {
  return FieldReader(j).required("label", a.label).required("value", a.value).status();
}
VQ_JSON_FROM_INPUT(LineAttribute)

void to_json(json& nlohmann_json_j, const InvoiceLineItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_id, product_id, service_id, line_order, description, quantity,
              unit_price, discount_percent, tax_rate_id, attributes, sales_order_line_item_id,
              class_id, location_id, tax_amount, line_total)
}

Status read_input(const json& j, InvoiceLineItem& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("invoice_id", l.invoice_id)
      .optional("product_id", l.product_id)
      .optional("service_id", l.service_id)
      .defaulted("line_order", l.line_order, 0)
      .required("description", l.description)
      .defaulted("quantity", l.quantity, 1.0)
      .defaulted("unit_price", l.unit_price, 0.0)
      .defaulted("discount_percent", l.discount_percent, 0.0)
      .optional("tax_rate_id", l.tax_rate_id)
      .defaulted("attributes", l.attributes, std::vector<LineAttribute>{})
      .optional("sales_order_line_item_id", l.sales_order_line_item_id)
      .optional("class_id", l.class_id)
      .optional("location_id", l.location_id)
      .defaulted("tax_amount", l.tax_amount, 0.0)
      .defaulted("line_total", l.line_total, 0.0)
      .status();
}
VQ_JSON_FROM_INPUT(InvoiceLineItem)

namespace {
// Positions 0 to 28, the same in the single-invoice query and the late-fee and reminder lists.
Status read_invoice_head(const db::Statement& st, Invoice& inv) {
  using namespace rows;
  VQ_READ(inv.id, int64(st, 0));
  VQ_READ(inv.invoice_number, text(st, 1));
  VQ_READ(inv.customer_id, int64(st, 2));
  VQ_READ(inv.estimate_id, opt_int64(st, 3));
  VQ_READ(inv.invoice_date, text(st, 4));
  VQ_READ(inv.due_date, text(st, 5));
  std::string status;
  VQ_READ(status, text(st, 6));
  inv.status = parse_invoice_status(status);
  VQ_READ(inv.subtotal, amount(st, 7));
  VQ_READ(inv.tax_amount, amount(st, 8));
  VQ_READ(inv.discount_amount, amount(st, 9));
  VQ_READ(inv.discount_percent, amount(st, 10));
  VQ_READ(inv.total, amount(st, 11));
  VQ_READ(inv.amount_paid, amount(st, 12));
  VQ_READ(inv.balance_due, amount(st, 13));
  VQ_READ(inv.notes, opt_text(st, 14));
  VQ_READ(inv.terms, opt_text(st, 15));
  VQ_READ(inv.footer, opt_text(st, 16));
  VQ_READ(inv.sent_at, opt_text(st, 17));
  VQ_READ(inv.viewed_at, opt_text(st, 18));
  VQ_READ(inv.paid_at, opt_text(st, 19));
  VQ_READ(inv.journal_entry_id, opt_int64(st, 20));
  VQ_READ(inv.created_at, opt_text(st, 21));
  VQ_READ(inv.updated_at, opt_text(st, 22));
  VQ_READ(inv.customer_name, opt_text(st, 23));
  VQ_READ(inv.last_reminder_sent_at, opt_text(st, 24));
  VQ_READ(inv.reminder_count, int32(st, 25));
  VQ_READ(inv.next_reminder_date, opt_text(st, 26));
  VQ_READ(inv.late_fee_amount, amount(st, 27));
  VQ_READ(inv.late_fee_applied_at, opt_text(st, 28));
  return {};
}
}  // namespace

Result<Invoice> map_invoice_row(const db::Statement& st) {
  using namespace rows;
  Invoice inv;
  if (auto r = read_invoice_head(st, inv); !r) return fail(r.error());
  VQ_READ(inv.project_id, opt_int64(st, 29));

  // Columns that later schema steps added, by name. Most of them fall back quietly so that a
  // query written before they existed still reads; freight and carrier are required.
  inv.sales_order_id = lenient(opt_int64(st, "sales_order_id"), std::nullopt);
  inv.tax_rate_id = lenient(opt_int64(st, "tax_rate_id"), std::nullopt);
  VQ_READ(inv.ship_via, opt_text(st, "ship_via"));
  VQ_READ(inv.freight_amount, amount(st, "freight_amount"));
  inv.currency_code = lenient(text(st, "currency_code"), "USD");
  inv.exchange_rate = lenient(amount(st, "exchange_rate"), 1.0);
  inv.customer_po_number = lenient(opt_text(st, "customer_po_number"), std::nullopt);
  inv.expected_date = lenient(opt_text(st, "expected_date"), std::nullopt);
  inv.bill_to = lenient(opt_text(st, "bill_to"), std::nullopt);
  inv.ship_to = lenient(opt_text(st, "ship_to"), std::nullopt);
  inv.row_version = lenient(int64(st, "row_version"), 0);
  return inv;
}

Result<InvoiceLineItem> map_invoice_line_row(const db::Statement& st) {
  using namespace rows;
  InvoiceLineItem l;
  VQ_READ(l.id, int64(st, "id"));
  VQ_READ(l.invoice_id, opt_int64(st, "invoice_id"));
  VQ_READ(l.product_id, opt_int64(st, "product_id"));
  l.service_id = lenient(opt_int64(st, "service_id"), std::nullopt);
  VQ_READ(l.line_order, int32(st, "line_order"));
  VQ_READ(l.description, text(st, "description"));
  VQ_READ(l.quantity, amount(st, "quantity"));
  VQ_READ(l.unit_price, amount(st, "unit_price"));
  VQ_READ(l.discount_percent, amount(st, "discount_percent"));
  VQ_READ(l.tax_rate_id, opt_int64(st, "tax_rate_id"));
  std::optional<std::string> attributes;
  VQ_READ(attributes, opt_text(st, "attributes"));
  l.attributes = parse_line_attributes(attributes);
  l.sales_order_line_item_id = lenient(opt_int64(st, "sales_order_line_item_id"), std::nullopt);
  l.class_id = lenient(opt_int64(st, "class_id"), std::nullopt);
  l.location_id = lenient(opt_int64(st, "location_id"), std::nullopt);
  VQ_READ(l.tax_amount, amount(st, "tax_amount"));
  VQ_READ(l.line_total, amount(st, "line_total"));
  return l;
}

Result<Invoice> map_invoice_list_row(const db::Statement& st) {
  using namespace rows;
  Invoice inv;
  if (auto r = read_invoice_head(st, inv); !r) return fail(r.error());
  inv.sales_order_id = lenient(opt_int64(st, "sales_order_id"), std::nullopt);
  inv.tax_rate_id = lenient(opt_int64(st, "tax_rate_id"), std::nullopt);
  inv.currency_code = lenient(text(st, "currency_code"), "USD");
  inv.exchange_rate = lenient(amount(st, "exchange_rate"), 1.0);
  inv.ship_via = lenient(opt_text(st, "ship_via"), std::nullopt);
  inv.customer_po_number = lenient(opt_text(st, "customer_po_number"), std::nullopt);
  inv.expected_date = lenient(opt_text(st, "expected_date"), std::nullopt);
  inv.bill_to = lenient(opt_text(st, "bill_to"), std::nullopt);
  inv.ship_to = lenient(opt_text(st, "ship_to"), std::nullopt);
  VQ_READ(inv.freight_amount, amount(st, "freight_amount"));
  inv.row_version = lenient(int64(st, "row_version"), 0);
  return inv;
}

std::vector<LineAttribute> parse_line_attributes(const std::optional<std::string>& stored) {
  if (!stored || unicode::trim_white_space(*stored).empty()) return {};
  const json j = json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_array()) return {};
  std::vector<LineAttribute> out;
  if (!read_input(j, out)) return {};
  return out;
}

std::optional<std::string> serialize_line_attributes(const std::vector<LineAttribute>& attributes) {
  json kept = json::array();
  for (const auto& a : attributes) {
    if (unicode::trim_white_space(a.label).empty() && unicode::trim_white_space(a.value).empty()) continue;
    kept.push_back(a);
  }
  if (kept.empty()) return std::nullopt;
  try {
    return kept.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // text that is not UTF-8 cannot be written: store none
  }
}

void to_json(json& nlohmann_json_j, const InvoiceFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(status, customer_id, date_from, date_to, search, overdue_only, page, per_page, sort_by,
              sort_dir)
}

Status read_input(const json& j, InvoiceFilter& f) {
  return FieldReader(j)
      .optional("status", f.status)
      .optional("customer_id", f.customer_id)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("search", f.search)
      .optional("overdue_only", f.overdue_only)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .optional("sort_by", f.sort_by)
      .optional("sort_dir", f.sort_dir)
      .status();
}
VQ_JSON_FROM_INPUT(InvoiceFilter)

void to_json(json& nlohmann_json_j, const InvoiceSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_number, customer_id, customer_name, invoice_date, due_date, status,
              total, balance_due, currency_code, exchange_rate)
}

void to_json(json& nlohmann_json_j, const Invoice& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_number, customer_id, currency_code, exchange_rate, estimate_id,
              sales_order_id, project_id, tax_rate_id, invoice_date, due_date, status, subtotal,
              tax_amount, discount_amount, discount_percent, total, amount_paid, balance_due,
              freight_amount, notes, terms, ship_via, customer_po_number, expected_date, bill_to,
              ship_to, footer, sent_at, viewed_at, paid_at, journal_entry_id, line_items,
              customer_name, last_reminder_sent_at, reminder_count, next_reminder_date,
              late_fee_amount, late_fee_applied_at, created_at, updated_at, row_version)
}

Status read_input(const json& j, Invoice& inv) {
  return FieldReader(j)
      .optional("id", inv.id)
      .required("invoice_number", inv.invoice_number)
      .required("customer_id", inv.customer_id)
      .defaulted("currency_code", inv.currency_code, "USD")
      .defaulted("exchange_rate", inv.exchange_rate, 1.0)
      .optional("estimate_id", inv.estimate_id)
      .optional("sales_order_id", inv.sales_order_id)
      .optional("project_id", inv.project_id)
      .optional("tax_rate_id", inv.tax_rate_id)
      .required("invoice_date", inv.invoice_date)
      .required("due_date", inv.due_date)
      .defaulted("status", inv.status, InvoiceStatus::Draft)
      .defaulted("subtotal", inv.subtotal, 0.0)
      .defaulted("tax_amount", inv.tax_amount, 0.0)
      .defaulted("discount_amount", inv.discount_amount, 0.0)
      .defaulted("discount_percent", inv.discount_percent, 0.0)
      .defaulted("total", inv.total, 0.0)
      .defaulted("amount_paid", inv.amount_paid, 0.0)
      .defaulted("balance_due", inv.balance_due, 0.0)
      .defaulted("freight_amount", inv.freight_amount, 0.0)
      .optional("notes", inv.notes)
      .optional("terms", inv.terms)
      .optional("ship_via", inv.ship_via)
      .optional("customer_po_number", inv.customer_po_number)
      .optional("expected_date", inv.expected_date)
      .optional("bill_to", inv.bill_to)
      .optional("ship_to", inv.ship_to)
      .optional("footer", inv.footer)
      .optional("sent_at", inv.sent_at)
      .optional("viewed_at", inv.viewed_at)
      .optional("paid_at", inv.paid_at)
      .optional("journal_entry_id", inv.journal_entry_id)
      .defaulted("line_items", inv.line_items, std::vector<InvoiceLineItem>{})
      .optional("customer_name", inv.customer_name)
      .optional("last_reminder_sent_at", inv.last_reminder_sent_at)
      .defaulted("reminder_count", inv.reminder_count, 0)
      .optional("next_reminder_date", inv.next_reminder_date)
      .defaulted("late_fee_amount", inv.late_fee_amount, 0.0)
      .optional("late_fee_applied_at", inv.late_fee_applied_at)
      .optional("created_at", inv.created_at)
      .optional("updated_at", inv.updated_at)
      .status();
}

Result<Invoice> parse_invoice_input(const json& j) {
  Invoice inv;
  if (auto r = read_input(j, inv); !r) return fail(r.error());
  return inv;
}
VQ_JSON_FROM_INPUT(Invoice)

}  // namespace velquorn::models
