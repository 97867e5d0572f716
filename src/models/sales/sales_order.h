#pragma once
// A sales order (one row of `sales_orders`) with its lines, the list's filter and rows, and the
// request that invoices part or all of an order. An order posts nothing; its lines remember how
// much of them has been invoiced.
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
#include "models/kind_words.h"
#include "models/sales/invoice.h"

namespace velquorn::models {

// "Open", "Partly Invoiced", "Closed", "Cancelled".
std::string_view sales_order_status_label(SalesOrderStatus s);

struct SalesOrderLineItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> sales_order_id;
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> service_id;
  std::int32_t line_order = 0;
  std::string description;
  std::vector<LineAttribute> attributes;
  double quantity = 0;
  double quantity_invoiced = 0;
  double unit_price = 0;
  double discount_percent = 0;
  std::optional<std::int64_t> tax_rate_id;
  double tax_amount = 0;
  double line_total = 0;
};
VQ_RECORD(SalesOrderLineItem, query_rows,
          VQ_OPT(id), VQ_OPT(sales_order_id), VQ_OPT(product_id), VQ_OPT(service_id),
          VQ_DEF(line_order, 0).row_or(0), VQ_REQ(description),
          VQ_DEF(attributes, empty).row_with(&read_line_attributes), VQ_DEF(quantity, 0.0),
          VQ_DEF(quantity_invoiced, 0.0), VQ_DEF(unit_price, 0.0),
          VQ_DEF(discount_percent, 0.0).row_or(0.0), VQ_OPT(tax_rate_id),
          VQ_DEF(tax_amount, 0.0).row_or(0.0), VQ_DEF(line_total, 0.0).row_or(0.0));
// `description` is required; every amount and quantity defaults to 0.

struct SalesOrder {
  std::optional<std::int64_t> id;
  std::string order_number;
  std::int64_t customer_id = 0;
  std::optional<std::string> customer_name;
  std::optional<std::int64_t> estimate_id;
  std::optional<std::int64_t> project_id;
  Date order_date;
  std::optional<Date> expected_date;
  SalesOrderStatus status = SalesOrderStatus::Open;
  std::optional<std::string> customer_po_number;
  double subtotal = 0;
  double tax_amount = 0;
  double discount_percent = 0;
  double discount_amount = 0;
  double total = 0;
  double freight_amount = 0;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> ship_via;
  std::optional<std::string> bill_to;
  std::optional<std::string> ship_to;
  std::vector<SalesOrderLineItem> line_items;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};
// Requires order_number, customer_id and order_date; the status defaults to open, amounts to 0.
// The stored times and version are the database's: what the page sends back of them is not
// taken. Rows of kSalesOrderSelect, by column name; the lines are read apart.
VQ_RECORD(SalesOrder, query_rows,
          VQ_OPT(id), VQ_REQ(order_number), VQ_REQ(customer_id), VQ_OPT(customer_name),
          VQ_OPT(estimate_id), VQ_OPT(project_id), VQ_REQ(order_date), VQ_OPT(expected_date),
          VQ_DEF(status, SalesOrderStatus::Open).not_null(), VQ_OPT(customer_po_number),
          VQ_DEF(subtotal, 0.0), VQ_DEF(tax_amount, 0.0), VQ_DEF(discount_percent, 0.0),
          VQ_DEF(discount_amount, 0.0), VQ_DEF(total, 0.0), VQ_DEF(freight_amount, 0.0),
          VQ_OPT(notes), VQ_OPT(terms), VQ_OPT(ship_via), VQ_OPT(bill_to), VQ_OPT(ship_to),
          VQ_DEF(line_items, empty).no_row(), VQ_OUT(created_at), VQ_OUT(updated_at),
          VQ_OUT(row_version));

// The order header query: every field but the lines, with the customer's display name. An order
// whose customer row is missing is not found (inner join).
inline constexpr std::string_view kSalesOrderSelect =
    "SELECT so.id, so.order_number, so.customer_id, " VQ_CUSTOMER_DISPLAY_NAME("c")
    " AS customer_name, so.estimate_id, so.project_id, so.order_date, so.expected_date, "
    "so.status, so.customer_po_number, so.subtotal, so.tax_amount, so.discount_percent, "
    "so.discount_amount, so.total, COALESCE(so.freight_amount, 0) AS freight_amount, so.notes, "
    "so.terms, so.ship_via, so.bill_to, so.ship_to, so.created_at, so.updated_at, so.row_version "
    "FROM sales_orders so JOIN customers c ON c.id = so.customer_id";

inline constexpr std::string_view kSalesOrderLineSelect =
    "SELECT id, sales_order_id, product_id, service_id, line_order, description, attributes, "
    "quantity, quantity_invoiced, unit_price, discount_percent, tax_rate_id, tax_amount, "
    "line_total FROM sales_order_line_items";
// One row of kSalesOrderLineSelect, by column name. A NULL amount counts as 0.

// The list's filter: only the customer and open_only narrow it; status and search are carried.
struct SalesOrderFilter {
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> status;
  bool open_only = false;
  std::optional<std::string> search;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;
};
VQ_RECORD(SalesOrderFilter, no_rows,
          VQ_OPT(customer_id), VQ_OPT(status), VQ_DEF(open_only, false), VQ_OPT(search),
          VQ_OPT(sort_by), VQ_OPT(sort_dir));

struct SalesOrderSummary {
  std::int64_t id = 0;
  std::string order_number;
  std::int64_t customer_id = 0;
  std::string customer_name;  // "" for a customer without a name
  Date order_date;
  std::optional<Date> expected_date;
  SalesOrderStatus status = SalesOrderStatus::Open;
  double total = 0;
  double uninvoiced_total = 0;  // to cents
};
// Rows of the list's query, by column name: a customer without a name lists as "", a NULL total
// or amount left as 0; the amount left is rounded to cents (map_sales_order_summary_row).
VQ_REPLY(SalesOrderSummary, query_rows,
         VQ_OUT(id), VQ_OUT(order_number), VQ_OUT(customer_id), VQ_OUT(customer_name).row_or(""),
         VQ_OUT(order_date), VQ_OUT(expected_date),
         VQ_OUT(status).not_null(), VQ_OUT(total).row_or(0.0),
         VQ_OUT(uninvoiced_total).row_or(0.0));
Result<SalesOrderSummary> map_sales_order_summary_row(const db::Statement& st);

struct InvoiceFromOrderLine {
  std::int64_t sales_order_line_item_id = 0;
  double quantity = 0;
};
VQ_RECORD(InvoiceFromOrderLine, no_rows,
          VQ_REQ(sales_order_line_item_id), VQ_REQ(quantity));

struct InvoiceFromOrderRequest {
  std::int64_t sales_order_id = 0;
  Date invoice_date;
  std::optional<Date> due_date;
  std::optional<std::string> invoice_number;
  std::vector<InvoiceFromOrderLine> lines;  // empty: everything still uninvoiced
};
VQ_RECORD(InvoiceFromOrderRequest, no_rows,
          VQ_REQ(sales_order_id), VQ_REQ(invoice_date), VQ_OPT(due_date), VQ_OPT(invoice_number),
          VQ_DEF(lines, empty));

// An invoice made from an order, written as the pair [invoice id, invoice number].
struct SalesOrderInvoiceRef {
  std::int64_t invoice_id = 0;
  std::string invoice_number;
};
VQ_REPLY(SalesOrderInvoiceRef, no_rows_as_list, VQ_OUT(invoice_id), VQ_OUT(invoice_number));

}  // namespace velquorn::models
