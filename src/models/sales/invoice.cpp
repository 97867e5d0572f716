#include "models/sales/invoice.h"

#include <fmt/format.h>

#include "common/text.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

std::string_view as_str(InvoiceStatus s) { return word_of(s, kInvoiceStatusWords); }

InvoiceStatus parse_invoice_status(std::string_view stored) {
  return match_word(stored, kInvoiceStatusWords, InvoiceStatus::Draft);
}

VQ_ENUM_DEFINE(InvoiceStatus)
VQ_RECORD_DEFINE(LineAttribute)
VQ_RECORD_DEFINE(InvoiceLineItem)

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

Result<std::vector<LineAttribute>> read_line_attributes(const db::Statement& st, const rows::Col& c) {
  auto stored = rows::opt_text(st, c);
  if (!stored) return fail(std::move(stored.error()));
  return parse_line_attributes(*stored);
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

VQ_RECORD_DEFINE(InvoiceFilter)
VQ_REPLY_DEFINE(InvoiceSummary);
VQ_RECORD_DEFINE(Invoice)

Result<Invoice> parse_invoice_input(const json& j) {
  Invoice inv;
  if (auto r = read_input(j, inv); !r) return fail(r.error());
  return inv;
}

}  // namespace velquorn::models
