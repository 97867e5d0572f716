#pragma once
// Purchase orders: writing, reading, changing (received or billed lines protected), status,
// numbering ("PO-"), listing and deleting them; receiving their goods (receipts that move stock);
// and billing them, with or without receiving, through bill_service::create_bill. An order posts nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/purchases/purchase_order.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::purchase_order_service {

using models::PurchaseOrder;
using models::PurchaseOrderStatus;

// --- the record -------------------------------------------------------------------------------

// The order with its vendor's name and its lines in line order; a missing order (or one whose
// vendor row is gone) is NotFound "Purchase order {id} not found".
Result<PurchaseOrder> load_purchase_order(db::Database& db, std::int64_t id);
// Stores the order as given (number and totals included) with its lines at line_order 0, 1, …,
// nothing received or billed, in one transaction; answers the new id.
// Refuses (Validation) a line's quantity, price or amount, or the order's subtotal, tax or total,
// beyond its bound (common/money), naming it. The insert and the update check with it.
Status check_purchase_order_figures(const PurchaseOrder& order);
Result<std::int64_t> insert_purchase_order(db::Database& db, const PurchaseOrder& order);
// Rewrites the header (never the number) and reconciles the lines, in one transaction: a line
// received or billed may not be removed nor lowered below what was received or billed.
Status update_purchase_order_record(db::Database& db, const PurchaseOrder& order);
// Sets the status by hand; no move is checked and no quantity changes.
Status set_purchase_order_status(db::Database& db, std::int64_t id, PurchaseOrderStatus status);

// --- list, number, delete ---------------------------------------------------------------------

// Newest order date first (ties: higher id first), with each order's received and ordered
// quantities; paged when the filter asks.
Result<std::vector<models::PurchaseOrderSummary>> query_purchase_orders(
    db::Database& db, const models::PurchaseOrderFilter& filter);
// The sent and partial orders, newest first.
Result<std::vector<models::PurchaseOrderSummary>> query_open_purchase_orders(db::Database& db);
// "PO-" and one more than the highest number in use after "PO-", at least four digits.
Result<std::string> next_po_number(db::Database& db);
// Deletes an order nothing was received against and no bill names, with its lines, in one
// transaction.
Status remove_purchase_order(db::Database& db, std::int64_t id);

// --- receiving --------------------------------------------------------------------------------

// One dated receipt: raises the lines' received quantities, moves the received goods into stock
// (reference "purchase_order" and the order's id) and sets the order partial or received, in one
// transaction (the caller's when one is open). Refuses a cancelled order, a line of another
// order and more than is left to receive of a line (a line named twice counts once, summed).
Result<std::int64_t> receive_purchase_order_lines(db::Database& db,
                                                  const models::ReceiveItemsRequest& request);
// The order's receipts, latest receipt date first, each with its items.
Result<std::vector<models::PurchaseOrderReceipt>> query_purchase_order_receipts(db::Database& db,
                                                                                std::int64_t id);

// --- billing ----------------------------------------------------------------------------------

// One bill (through bill_service::create_bill; it moves no stock) for the chosen quantities of the order's
// lines, or everything not yet billed; raises the billed quantities and, when asked, receives
// what the bill covers, in one transaction. Answers the bill's id.
Result<std::int64_t> create_bill_from_purchase_order(db::Database& db,
                                                     const models::BillFromOrderRequest& request);
// A bill for what was received and not yet billed; receives nothing.
Result<std::int64_t> bill_received_purchase_order(db::Database& db,
                                                  const models::ConvertToBillRequest& request);

// Sets each line's billed quantity to what the order's bills that are not void bill of it: each
// bill line goes to the first order line (in line order) with its product, description and unit
// price that still has room, else to the first such line. Runs inside the caller's transaction
// when one is open (a bill's void or deletion).
Status recompute_billed_quantities(db::Database& db, std::int64_t purchase_order_id);

}  // namespace velquorn::purchase_order_service
