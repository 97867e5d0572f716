/*
 * Supplies the status labels and the record code for sales orders, and maps the order list's rows,
 * rounding the amount still to be invoiced.
 */
#include "models/sales/sales_order.h"

#include "common/money.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {
// word_of gets only the status and this array, so a label's position is what ties it to its
// status; keep the order.
constexpr std::array<std::string_view, 4> kSalesOrderStatusLabels = {"Open", "Partly Invoiced",
                                                                     "Closed", "Cancelled"};
}  // namespace

std::string_view sales_order_status_label(SalesOrderStatus s) {
  return word_of(s, kSalesOrderStatusLabels);
}

VQ_ENUM_DEFINE(SalesOrderStatus)
VQ_RECORD_DEFINE(SalesOrderLineItem)

VQ_RECORD_DEFINE(SalesOrder)

VQ_RECORD_DEFINE(SalesOrderFilter)

VQ_REPLY_DEFINE(SalesOrderSummary);

Result<SalesOrderSummary> map_sales_order_summary_row(const db::Statement& st) {
  auto r = map_row<SalesOrderSummary>(st);
  // Runs only when the row was read; a failed read skips it and is returned with its error.
  if (r) r->uninvoiced_total = money::round_cents(r->uninvoiced_total);
  return r;
}

VQ_RECORD_DEFINE(InvoiceFromOrderLine)

VQ_RECORD_DEFINE(InvoiceFromOrderRequest)

VQ_REPLY_DEFINE(SalesOrderInvoiceRef);

}  // namespace velquorn::models
