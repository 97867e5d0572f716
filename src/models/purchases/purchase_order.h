#pragma once
// A purchase order (one row of `purchase_orders` with its vendor's name) and its lines, the list's
// filter and rows, the receipts taken against an order, and the requests that receive an order
// and bill it. An order posts nothing: its receipts move stock and the bills made from it post.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/sales/invoice.h"

namespace velquorn::models {

// "Draft", "Sent", "Partly Received", "Received", "Cancelled".
std::string_view purchase_order_status_label(PurchaseOrderStatus s);
// The status the page names: only the five words exactly (any case of letters); anything else is
// refused rather than read as draft, which would reopen a cancelled order.
Result<PurchaseOrderStatus> read_purchase_order_status_word(std::string_view text);

struct PurchaseOrderLineItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> purchase_order_id;
  std::optional<std::int64_t> product_id;
  std::optional<std::string> product_name;
  std::string description;
  std::optional<std::string> vendor_item_number;
  std::vector<LineAttribute> attributes;
  double quantity = 0;
  double unit_price = 0;
  double received_quantity = 0;
  double billed_quantity = 0;
  double line_total = 0;
  std::int32_t line_order = 0;
};
void to_json(json& j, const PurchaseOrderLineItem& l);
// description, quantity, unit_price, received_quantity, line_total and line_order are required.
Status read_input(const json& j, PurchaseOrderLineItem& out);
void from_json(const json& j, PurchaseOrderLineItem& out);

struct PurchaseOrder {
  std::optional<std::int64_t> id;
  std::string po_number;
  std::int64_t vendor_id = 0;
  std::optional<std::string> vendor_name;
  std::string order_date;
  std::optional<std::string> expected_date;
  PurchaseOrderStatus status = PurchaseOrderStatus::Draft;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  std::optional<std::string> shipping_address;
  std::optional<std::string> shipping_method;
  std::optional<std::string> terms;
  std::optional<std::string> notes;
  std::optional<std::string> approved_by;
  std::optional<std::string> approved_at;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
  std::vector<PurchaseOrderLineItem> line_items;
};
void to_json(json& j, const PurchaseOrder& o);
// po_number, vendor_id, order_date, status (one of the five words exactly) and the three amounts
// are required; no lines when left out.
Status read_input(const json& j, PurchaseOrder& out);
void from_json(const json& j, PurchaseOrder& out);

Result<PurchaseOrder> map_purchase_order_row(const db::Statement& st);
// One row of "SELECT poli.*, p.name AS product_name", by column name; a billed quantity that
// does not read (NULL) is 0.
Result<PurchaseOrderLineItem> map_purchase_order_line_row(const db::Statement& st);

struct PurchaseOrderFilter {
  std::optional<std::int64_t> vendor_id;
  std::optional<std::string> status;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  // Paging: both absent lists every order.
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
Status read_input(const json& j, PurchaseOrderFilter& out);
void from_json(const json& j, PurchaseOrderFilter& out);

struct PurchaseOrderSummary {
  std::int64_t id = 0;
  std::string po_number;
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  std::string order_date;
  std::optional<std::string> expected_date;
  PurchaseOrderStatus status = PurchaseOrderStatus::Draft;
  double total = 0;
  double items_received = 0;
  double items_ordered = 0;
};
void to_json(json& j, const PurchaseOrderSummary& s);

struct PurchaseOrderReceiptItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> receipt_id;
  std::int64_t line_item_id = 0;
  double quantity_received = 0;
  std::optional<std::string> description;
};
void to_json(json& j, const PurchaseOrderReceiptItem& i);

struct PurchaseOrderReceipt {
  std::optional<std::int64_t> id;
  std::int64_t purchase_order_id = 0;
  std::string receipt_date;
  std::optional<std::string> received_by;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bill_id;
  std::optional<std::string> created_at;
  std::vector<PurchaseOrderReceiptItem> items;
};
void to_json(json& j, const PurchaseOrderReceipt& r);

struct ReceiveItemEntry {
  std::int64_t line_item_id = 0;
  double quantity_received = 0;
};
Status read_input(const json& j, ReceiveItemEntry& out);
void from_json(const json& j, ReceiveItemEntry& out);

struct ReceiveItemsRequest {
  std::int64_t purchase_order_id = 0;
  std::string receipt_date;
  std::optional<std::string> received_by;
  std::optional<std::string> notes;
  std::vector<ReceiveItemEntry> items;
};
Status read_input(const json& j, ReceiveItemsRequest& out);
void from_json(const json& j, ReceiveItemsRequest& out);

struct BillFromOrderLine {
  std::int64_t line_item_id = 0;
  double quantity = 0;
};
Status read_input(const json& j, BillFromOrderLine& out);
void from_json(const json& j, BillFromOrderLine& out);

struct BillFromOrderRequest {
  std::int64_t purchase_order_id = 0;
  std::string bill_date;
  std::string due_date;
  std::optional<std::string> reference_number;
  std::vector<BillFromOrderLine> lines;  // empty: everything not yet billed
  bool receive = true;
};
Status read_input(const json& j, BillFromOrderRequest& out);
void from_json(const json& j, BillFromOrderRequest& out);

struct ConvertToBillRequest {
  std::int64_t purchase_order_id = 0;
  std::string bill_date;
  std::string due_date;
  std::optional<std::string> reference_number;
};
Status read_input(const json& j, ConvertToBillRequest& out);
void from_json(const json& j, ConvertToBillRequest& out);

}  // namespace velquorn::models
