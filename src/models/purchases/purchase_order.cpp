#include "models/purchases/purchase_order.h"

#include <array>

#include <fmt/format.h>

#include "common/text.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace purchase_order_words {
constexpr std::array<std::string_view, 5> kLabels = {"Draft", "Sent", "Partly Received", "Received",
                                                     "Cancelled"};

// The status of an order the page sends: the five words exactly, as written; kind_words' own
// reader takes any text as draft.
struct StrictStatus {
  PurchaseOrderStatus value = PurchaseOrderStatus::Draft;
};
Status read_input(const json& j, StrictStatus& out) {
  return read_word_strict(j, kPurchaseOrderStatusWords, out.value);
}
}  // namespace purchase_order_words

std::string_view purchase_order_status_label(PurchaseOrderStatus s) {
  return word_of(s, purchase_order_words::kLabels);
}

Result<PurchaseOrderStatus> read_purchase_order_status_word(std::string_view text) {
  const std::string lowered = unicode::to_lower(text);
  for (std::size_t i = 0; i < kPurchaseOrderStatusWords.size(); ++i)
    if (kPurchaseOrderStatusWords[i] == lowered) return static_cast<PurchaseOrderStatus>(i);
  return fail(AppError::validation(fmt::format(
      "\"{}\" is not a purchase order status: use draft, sent, partial, received or cancelled.",
      unicode::clip_for_message(text, 40))));
}

void to_json(json& nlohmann_json_j, const PurchaseOrderLineItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, purchase_order_id, product_id, product_name, description, vendor_item_number,
              attributes, quantity, unit_price, received_quantity, billed_quantity, line_total,
              line_order)
}

Status read_input(const json& j, PurchaseOrderLineItem& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("purchase_order_id", l.purchase_order_id)
      .optional("product_id", l.product_id)
      .optional("product_name", l.product_name)
      .required("description", l.description)
      .optional("vendor_item_number", l.vendor_item_number)
      .defaulted("attributes", l.attributes, std::vector<LineAttribute>{})
      .required("quantity", l.quantity)
      .required("unit_price", l.unit_price)
      .required("received_quantity", l.received_quantity)
      .defaulted("billed_quantity", l.billed_quantity, 0.0)
      .required("line_total", l.line_total)
      .required("line_order", l.line_order)
      .status();
}
VQ_JSON_FROM_INPUT(PurchaseOrderLineItem)

void to_json(json& nlohmann_json_j, const PurchaseOrder& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, po_number, vendor_id, vendor_name, order_date, expected_date, status, subtotal,
              tax_amount, total, shipping_address, shipping_method, terms, notes, approved_by,
              approved_at, created_at, updated_at, row_version, line_items)
}

Status read_input(const json& j, PurchaseOrder& o) {
  purchase_order_words::StrictStatus status;
  auto read = FieldReader(j)
                  .optional("id", o.id)
                  .required("po_number", o.po_number)
                  .required("vendor_id", o.vendor_id)
                  .optional("vendor_name", o.vendor_name)
                  .required("order_date", o.order_date)
                  .optional("expected_date", o.expected_date)
                  .required("status", status)
                  .required("subtotal", o.subtotal)
                  .required("tax_amount", o.tax_amount)
                  .required("total", o.total)
                  .optional("shipping_address", o.shipping_address)
                  .optional("shipping_method", o.shipping_method)
                  .optional("terms", o.terms)
                  .optional("notes", o.notes)
                  .optional("approved_by", o.approved_by)
                  .optional("approved_at", o.approved_at)
                  .optional("created_at", o.created_at)
                  .optional("updated_at", o.updated_at)
                  .defaulted("line_items", o.line_items, std::vector<PurchaseOrderLineItem>{})
                  .status();
  o.status = status.value;
  return read;
}
VQ_JSON_FROM_INPUT(PurchaseOrder)

Result<PurchaseOrder> map_purchase_order_row(const db::Statement& st) {
  using namespace rows;
  PurchaseOrder o;
  VQ_READ(o.id, int64(st, "id"));
  VQ_READ(o.po_number, text(st, "po_number"));
  VQ_READ(o.vendor_id, int64(st, "vendor_id"));
  VQ_READ(o.vendor_name, opt_text(st, "company_name"));
  VQ_READ(o.order_date, text(st, "order_date"));
  VQ_READ(o.expected_date, opt_text(st, "expected_date"));
  std::string status;
  VQ_READ(status, text_or(st, "status", "draft"));
  o.status = parse_purchase_order_status(status);
  VQ_READ(o.subtotal, amount_or(st, "subtotal", 0.0));
  VQ_READ(o.tax_amount, amount_or(st, "tax_amount", 0.0));
  VQ_READ(o.total, amount_or(st, "total", 0.0));
  VQ_READ(o.shipping_address, opt_text(st, "shipping_address"));
  VQ_READ(o.shipping_method, opt_text(st, "shipping_method"));
  VQ_READ(o.terms, opt_text(st, "terms"));
  VQ_READ(o.notes, opt_text(st, "notes"));
  VQ_READ(o.approved_by, opt_text(st, "approved_by"));
  VQ_READ(o.approved_at, opt_text(st, "approved_at"));
  VQ_READ(o.created_at, opt_text(st, "created_at"));
  VQ_READ(o.updated_at, opt_text(st, "updated_at"));
  VQ_READ(o.row_version, int64(st, "row_version"));
  return o;
}

Result<PurchaseOrderLineItem> map_purchase_order_line_row(const db::Statement& st) {
  using namespace rows;
  PurchaseOrderLineItem l;
  VQ_READ(l.id, int64(st, "id"));
  VQ_READ(l.purchase_order_id, opt_int64(st, "purchase_order_id"));
  VQ_READ(l.product_id, opt_int64(st, "product_id"));
  VQ_READ(l.product_name, opt_text(st, "product_name"));
  VQ_READ(l.description, text(st, "description"));
  VQ_READ(l.vendor_item_number, opt_text(st, "vendor_item_number"));
  std::optional<std::string> attributes;
  VQ_READ(attributes, opt_text(st, "attributes"));
  l.attributes = parse_line_attributes(attributes);
  VQ_READ(l.quantity, amount(st, "quantity"));
  VQ_READ(l.unit_price, amount(st, "unit_price"));
  VQ_READ(l.received_quantity, amount_or(st, "received_quantity", 0.0));
  l.billed_quantity = lenient(amount(st, "billed_quantity"), 0.0);
  VQ_READ(l.line_total, amount_or(st, "line_total", 0.0));
  VQ_READ(l.line_order, int32_or(st, "line_order", 0));
  return l;
}

Status read_input(const json& j, PurchaseOrderFilter& f) {
  return FieldReader(j)
      .optional("vendor_id", f.vendor_id)
      .optional("status", f.status)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(PurchaseOrderFilter)

void to_json(json& nlohmann_json_j, const PurchaseOrderSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, po_number, vendor_id, vendor_name, order_date, expected_date, status, total,
              items_received, items_ordered)
}

void to_json(json& nlohmann_json_j, const PurchaseOrderReceiptItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, receipt_id, line_item_id, quantity_received, description)
}

void to_json(json& nlohmann_json_j, const PurchaseOrderReceipt& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, purchase_order_id, receipt_date, received_by, notes, bill_id, created_at, items)
}

Status read_input(const json& j, ReceiveItemEntry& e) {
  return FieldReader(j)
      .required("line_item_id", e.line_item_id)
      .required("quantity_received", e.quantity_received)
      .status();
}
VQ_JSON_FROM_INPUT(ReceiveItemEntry)

Status read_input(const json& j, ReceiveItemsRequest& r) {
  return FieldReader(j)
      .required("purchase_order_id", r.purchase_order_id)
      .required("receipt_date", r.receipt_date)
      .optional("received_by", r.received_by)
      .optional("notes", r.notes)
      .required("items", r.items)
      .status();
}
VQ_JSON_FROM_INPUT(ReceiveItemsRequest)

Status read_input(const json& j, BillFromOrderLine& l) {
  return FieldReader(j)
      .required("line_item_id", l.line_item_id)
      .required("quantity", l.quantity)
      .status();
}
VQ_JSON_FROM_INPUT(BillFromOrderLine)

Status read_input(const json& j, BillFromOrderRequest& r) {
  return FieldReader(j)
      .required("purchase_order_id", r.purchase_order_id)
      .required("bill_date", r.bill_date)
      .required("due_date", r.due_date)
      .optional("reference_number", r.reference_number)
      .defaulted("lines", r.lines, std::vector<BillFromOrderLine>{})
      .defaulted("receive", r.receive, true)
      .status();
}
VQ_JSON_FROM_INPUT(BillFromOrderRequest)

Status read_input(const json& j, ConvertToBillRequest& r) {
  return FieldReader(j)
      .required("purchase_order_id", r.purchase_order_id)
      .required("bill_date", r.bill_date)
      .required("due_date", r.due_date)
      .optional("reference_number", r.reference_number)
      .status();
}
VQ_JSON_FROM_INPUT(ConvertToBillRequest)

}  // namespace velquorn::models
