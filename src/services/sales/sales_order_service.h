#pragma once
// Sales orders: checking and totalling their lines, numbering, writing, reading, listing,
// closing short, cancelling, deleting, and invoicing part or all of an order. An order posts
// nothing; the invoices made from it do.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/sales/invoice.h"
#include "models/sales/sales_order.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::sales_order_service {

using models::SalesOrder;
using models::SalesOrderLineItem;
using models::SalesOrderStatus;

// --- records and status ---------------------------------------------------------------------

// The order with its customer's display name and its lines in line order; a missing order (or
// one whose customer row is gone) is NotFound "Sales order {id} not found".
Result<SalesOrder> load_sales_order(db::Database& db, std::int64_t id);

// Cancelled stays cancelled; nothing left to invoice (within 0.0005) is closed, an order without
// lines too; something invoiced is partially_invoiced; otherwise open.
SalesOrderStatus derive_sales_order_status(const SalesOrder& order);

Status set_sales_order_status(db::Database& db, std::int64_t id, SalesOrderStatus status);

// What is still to invoice on a line: quantity less quantity invoiced, never below 0.
double remaining_quantity(const SalesOrderLineItem& line);

// --- writing --------------------------------------------------------------------------------

// At least one line, every quantity above 0, and the lines' net plus tax not more than half a cent below zero.
Status validate_sales_order_lines(const std::vector<SalesOrderLineItem>& lines);
// Every line's net, tax and total to cents, then the order's subtotal, tax, discount and total.
void recompute_sales_order_totals(SalesOrder& order);
// The next automatic number: "SO-" and one more than the highest "SO-<digits>" number on file
// (SO-1001 for the first), so a deleted order never makes two orders claim one number.
Result<std::string> next_sales_order_number(db::Database& db);

// Checks, totals, numbers (a blank number) and stores a new order, open and with nothing
// invoiced, in one transaction; answers the order as stored.
Result<SalesOrder> record_sales_order(db::Database& db, SalesOrder order);
// Rewrites an order nothing has been invoiced from: header and lines, in one transaction.
Result<SalesOrder> update_sales_order_record(db::Database& db, SalesOrder order);

// Open or partly invoiced → closed; closed stays; cancelled is refused.
Status run_sales_order_close(db::Database& db, std::int64_t id);
// Cancels the remainder and frees the number ("{number}-CANCELLED", then -CANCELLED2, …) and the
// import marker, in one transaction. A closed order is refused.
Status run_sales_order_cancel(db::Database& db, std::int64_t id);
// Deletes an order nothing was invoiced from (no invoiced quantity and no invoice naming it).
Status remove_sales_order(db::Database& db, std::int64_t id);

// --- listing --------------------------------------------------------------------------------

Result<std::vector<models::SalesOrderSummary>> query_sales_orders(
    db::Database& db, const models::SalesOrderFilter& filter);
// The invoices made from an order, oldest invoice date first, ties by id.
Result<std::vector<std::int64_t>> query_sales_order_invoice_ids(db::Database& db, std::int64_t id);
Result<std::vector<std::pair<std::int64_t, std::string>>> query_sales_order_invoice_refs(
    db::Database& db, std::int64_t id);

// --- invoicing ------------------------------------------------------------------------------

// One invoice, created as sent and so posted at once, from the chosen quantities of the order's
// lines (or everything still uninvoiced); raises the lines' invoiced quantities and re-derives the
// order's status, all in one transaction. Answers the stored invoice.
Result<models::Invoice> invoice_sales_order_lines(db::Database& db,
                                                  const models::InvoiceFromOrderRequest& request);

// The discount of an invoice made from an order when it completes the order's billing (with the
// order's other invoices that still stand, every line of the order is billed in full): the
// order's discount less what those other invoices took, so that the parts of an order billed in
// stages add up to its discount to the cent. None, and the invoice's own percentage of its
// subtotal holds, when the invoice leaves something unbilled, when its percentage is not the
// order's, or when the gap is more than the parts' rounding can leave (the order's discount was
// changed after it was partly billed). `part` carries its subtotal; its own row, when stored, is
// not one of the others.
Result<std::optional<double>> closing_part_discount(db::Database& db, const models::Invoice& part);

}  // namespace velquorn::sales_order_service
