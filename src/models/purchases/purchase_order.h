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
#include "models/record_fields.h"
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
// description, quantity, unit_price, received_quantity, line_total and line_order are required.
// A row of "SELECT poli.*, p.name AS product_name" reads by column name; a NULL received
// quantity, total or position is 0, and a billed quantity that does not read is 0.
VQ_RECORD(PurchaseOrderLineItem, query_rows,
          VQ_OPT(id), VQ_OPT(purchase_order_id), VQ_OPT(product_id), VQ_OPT(product_name),
          VQ_REQ(description), VQ_OPT(vendor_item_number),
          VQ_DEF(attributes, empty).row_with(&read_line_attributes), VQ_REQ(quantity),
          VQ_REQ(unit_price), VQ_REQ(received_quantity).row_or(0.0),
          VQ_DEF(billed_quantity, 0.0).lenient(0.0), VQ_REQ(line_total).row_or(0.0),
          VQ_REQ(line_order).row_or(0));

struct PurchaseOrder {
  std::optional<std::int64_t> id;
  std::string po_number;
  std::int64_t vendor_id = 0;
  std::optional<std::string> vendor_name;
  Date order_date;
  std::optional<Date> expected_date;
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
// po_number, vendor_id, order_date, status (one of the five words exactly) and the three amounts
// are required; no lines when left out. A row reads by column name, the vendor's name from its
// `company_name`; a NULL amount is 0.
VQ_RECORD(PurchaseOrder, query_rows,
          VQ_OPT(id), VQ_REQ(po_number), VQ_REQ(vendor_id),
          VQ_OPT(vendor_name).col("company_name").joined(), VQ_REQ(order_date),
          VQ_OPT(expected_date), VQ_REQ(status),
          VQ_REQ(subtotal).row_or(0.0), VQ_REQ(tax_amount).row_or(0.0), VQ_REQ(total).row_or(0.0),
          VQ_OPT(shipping_address), VQ_OPT(shipping_method), VQ_OPT(terms), VQ_OPT(notes),
          VQ_OPT(approved_by), VQ_OPT(approved_at), VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OUT(row_version), VQ_DEF(line_items, empty).no_row());

struct PurchaseOrderFilter {
  std::optional<std::int64_t> vendor_id;
  std::optional<std::string> status;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
  // Paging: both absent lists every order.
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(PurchaseOrderFilter, no_rows,
          VQ_OPT(vendor_id), VQ_OPT(status), VQ_OPT(date_from), VQ_OPT(date_to), VQ_OPT(page),
          VQ_OPT(per_page));

struct PurchaseOrderSummary {
  std::int64_t id = 0;
  std::string po_number;
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  Date order_date;
  std::optional<Date> expected_date;
  PurchaseOrderStatus status = PurchaseOrderStatus::Draft;
  double total = 0;
  double items_received = 0;
  double items_ordered = 0;
};
// A row: the ten columns in the order of the record. A NULL vendor name is "", a NULL status a
// draft and a NULL figure 0.
VQ_REPLY(PurchaseOrderSummary, by_position,
         VQ_OUT(id), VQ_OUT(po_number), VQ_OUT(vendor_id), VQ_OUT(vendor_name).row_or(""),
         VQ_OUT(order_date), VQ_OUT(expected_date), VQ_OUT(status), VQ_OUT(total).row_or(0.0),
         VQ_OUT(items_received).row_or(0.0), VQ_OUT(items_ordered).row_or(0.0));

struct PurchaseOrderReceiptItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> receipt_id;
  std::int64_t line_item_id = 0;
  double quantity_received = 0;
  std::optional<std::string> description;
};
// A row: the five columns in the order of the record; a NULL quantity is 0.
VQ_REPLY(PurchaseOrderReceiptItem, by_position,
         VQ_OUT(id), VQ_OUT(receipt_id), VQ_OUT(line_item_id),
         VQ_OUT(quantity_received).row_or(0.0), VQ_OUT(description));

struct PurchaseOrderReceipt {
  std::optional<std::int64_t> id;
  std::int64_t purchase_order_id = 0;
  Date receipt_date;
  std::optional<std::string> received_by;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bill_id;
  std::optional<std::string> created_at;
  std::vector<PurchaseOrderReceiptItem> items;
};
// A row of purchase_order_receipts, by column name; the items are read apart.
VQ_REPLY(PurchaseOrderReceipt, query_rows,
         VQ_OUT(id), VQ_OUT(purchase_order_id), VQ_OUT(receipt_date), VQ_OUT(received_by),
         VQ_OUT(notes), VQ_OUT(bill_id), VQ_OUT(created_at), VQ_OUT(items).no_row());

struct ReceiveItemEntry {
  std::int64_t line_item_id = 0;
  double quantity_received = 0;
};
VQ_RECORD(ReceiveItemEntry, no_rows, VQ_REQ(line_item_id), VQ_REQ(quantity_received));

struct ReceiveItemsRequest {
  std::int64_t purchase_order_id = 0;
  Date receipt_date;
  std::optional<std::string> received_by;
  std::optional<std::string> notes;
  std::vector<ReceiveItemEntry> items;
};
VQ_RECORD(ReceiveItemsRequest, no_rows,
          VQ_REQ(purchase_order_id), VQ_REQ(receipt_date), VQ_OPT(received_by), VQ_OPT(notes),
          VQ_REQ(items));

struct BillFromOrderLine {
  std::int64_t line_item_id = 0;
  double quantity = 0;
};
VQ_RECORD(BillFromOrderLine, no_rows, VQ_REQ(line_item_id), VQ_REQ(quantity));

struct BillFromOrderRequest {
  std::int64_t purchase_order_id = 0;
  Date bill_date;
  Date due_date;
  std::optional<std::string> reference_number;
  std::vector<BillFromOrderLine> lines;  // empty: everything not yet billed
  bool receive = true;
};
VQ_RECORD(BillFromOrderRequest, no_rows,
          VQ_REQ(purchase_order_id), VQ_REQ(bill_date), VQ_REQ(due_date), VQ_OPT(reference_number),
          VQ_DEF(lines, empty), VQ_DEF(receive, true));

struct ConvertToBillRequest {
  std::int64_t purchase_order_id = 0;
  Date bill_date;
  Date due_date;
  std::optional<std::string> reference_number;
};
VQ_RECORD(ConvertToBillRequest, no_rows,
          VQ_REQ(purchase_order_id), VQ_REQ(bill_date), VQ_REQ(due_date), VQ_OPT(reference_number));

}  // namespace velquorn::models
