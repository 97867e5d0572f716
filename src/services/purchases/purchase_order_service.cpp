/*
 * Keeps purchase orders and takes them through receiving and billing. Each order line carries two
 * running counts, received_quantity and billed_quantity, which limit later edits, receipts and
 * bills. Receiving checks the whole request, then writes the receipt, the counts, the order's
 * status and the stock. Billing loads the order, picks lines and quantities, has bill_service make
 * the bill, raises the billed counts and, if asked, runs receiving for what has not come in.
 * Writes of several steps run in db::in_transaction, and a step reports failure by returning its
 * error from the callback.
 */
#include "services/purchases/purchase_order_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "common/json.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "services/security/audit_service.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/purchases/bill.h"
#include "models/row_read.h"
#include "services/catalog/product_service.h"
#include "services/catalog/stock_service.h"
#include "services/ledger/account_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_service.h"

namespace velquorn::purchase_order_service {

using models::PurchaseOrderLineItem;

namespace purchase_order_rows {

// Order-line quantities are compared within this; billing quantities within kBillSlack.
constexpr double kLineSlack = 1e-9;
// A billable rest of 0.0004 counts as nothing left, and a bill may go over the unbilled rest by up
// to this much, so rounding in the quantities does not block the last bill.
constexpr double kBillSlack = 0.0005;

// The left join keeps lines that have no product. Lines that share a line_order fall back to id,
// which gives a fixed sequence; recompute_billed_quantities relies on it when it fills the
// earliest matching line first.
Result<std::vector<PurchaseOrderLineItem>> load_lines(db::Connection& c, std::int64_t id) {
  return db::query_all(c,
                       "SELECT poli.*, p.name AS product_name FROM purchase_order_line_items poli "
                       "LEFT JOIN products p ON p.id = poli.product_id WHERE poli.purchase_order_id = ?1 "
                       "ORDER BY poli.line_order, poli.id",
                       models::map_row<models::PurchaseOrderLineItem>, id);
}

// The received count is written as 0 whatever l holds, and the billed count is not set from l, so
// quantities carried in by a caller are not taken over. position is the zero-based index in the
// order and becomes line_order.
Status insert_line(db::Connection& c, std::int64_t order_id, const PurchaseOrderLineItem& l,
                   std::int64_t position) {
  return db::execute(
      c,
      "INSERT INTO purchase_order_line_items (purchase_order_id, product_id, description, quantity, "
      "unit_price, received_quantity, line_total, line_order, vendor_item_number, attributes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8, ?9)",
      order_id, l.product_id, l.description, l.quantity, l.unit_price, l.line_total, position,
      l.vendor_item_number, models::serialize_line_attributes(l.attributes));
}

// Works on the caller's connection, so receiving can change the status within its own transaction.
// The old status is not read.
Status write_status(db::Connection& c, std::int64_t id, PurchaseOrderStatus status) {
  return db::execute(c, "UPDATE purchase_orders SET status = ?1, updated_at = datetime('now') WHERE id = ?2",
                     models::as_str(status), id);
}

// Two empty ids count as the same product, which lets lines without a product be matched by their
// text and price; a plain SQL = would not match two nulls.
bool same_product(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
  return a == b;
}

}  // namespace purchase_order_rows

namespace rows_ = purchase_order_rows;

// --- the record -------------------------------------------------------------------------------

Result<PurchaseOrder> load_purchase_order(db::Database& db, std::int64_t id) {
  // The lock is held until the function returns, so the order and its lines are read under the
  // same lock.
  auto c = db.lock();
  // The inner join on vendors means an order whose vendor row is missing is reported as not found,
  // just like an unknown id.
  auto order = db::found_or(
      db::query_one(c,
                    "SELECT po.*, v.company_name FROM purchase_orders po "
                    "JOIN vendors v ON v.id = po.vendor_id WHERE po.id = ?1",
                    models::map_row<models::PurchaseOrder>, id),
      AppError::not_found(fmt::format("Purchase order {} not found", id)));
  if (!order) return fail(order.error());
  auto lines = rows_::load_lines(c, id);
  if (!lines) return fail(lines.error());
  order->line_items = std::move(*lines);
  return order;
}

namespace {

// The vendor and every line's product are on file: said by name here rather than by the rows'
// foreign keys.
Status require_vendor_and_products(db::Database& db, const PurchaseOrder& order) {
  if (auto vendor = vendor_service::load_vendor(db, order.vendor_id); !vendor)
    return fail(vendor.error());
  for (const auto& l : order.line_items) {
    // A line may have no product, in which case there is nothing to look up.
    if (!l.product_id) continue;
    if (auto product = product_service::load_product(db, *l.product_id); !product)
      return fail(product.error());
  }
  return {};
}

}  // namespace

Status check_purchase_order_figures(const PurchaseOrder& order) {
  int n = 0;
  for (const auto& l : order.line_items) {
    ++n;
    if (auto r = money::check_quantity(l.quantity, fmt::format("Line {} quantity", n)); !r) return r;
    if (auto r = money::check_all({{l.unit_price, fmt::format("Line {} price", n)},
                                   {l.line_total, fmt::format("Line {} amount", n)}});
        !r)
      return r;
  }
  return money::check_all(
      {{order.subtotal, "Subtotal"}, {order.tax_amount, "Tax"}, {order.total, "Total"}});
}

Result<std::int64_t> insert_purchase_order(db::Database& db, const PurchaseOrder& order) {
  if (auto r = check_purchase_order_figures(order); !r) return fail(r.error());
  if (auto known = require_vendor_and_products(db, order); !known) return fail(known.error());
  // Declared outside the callback because the callback returns just a Status; the new id is
  // carried out through this variable.
  std::int64_t id = 0;
  // One transaction, so a line that fails (a product that does not exist) leaves no order behind.
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto made = db::insert(
        c,
        "INSERT INTO purchase_orders (po_number, vendor_id, order_date, expected_date, status, "
        "subtotal, tax_amount, total, shipping_address, shipping_method, terms, notes, approved_by, "
        "approved_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        order.po_number, order.vendor_id, order.order_date, order.expected_date,
        models::as_str(order.status), order.subtotal, order.tax_amount, order.total,
        order.shipping_address, order.shipping_method, order.terms, order.notes, order.approved_by,
        order.approved_at);
    if (!made) return fail(made.error());
    id = *made;
    // The lines need the id of the order row made above, and their position in the vector becomes
    // their line_order, starting at 0.
    for (std::size_t i = 0; i < order.line_items.size(); ++i)
      if (auto r = rows_::insert_line(c, id, order.line_items[i], static_cast<std::int64_t>(i)); !r)
        return r;
    return {};
  });
  if (!written) return fail(written.error());
  return id;
}

// Brings the stored lines into step with the given ones by id: stored lines that are no longer
// named are deleted, lines whose id is not stored on this order are inserted, and the rest are
// updated in place. The order number is not among the columns written.
Status update_purchase_order_record(db::Database& db, const PurchaseOrder& order) {
  if (!order.id) return fail(AppError::validation("Purchase order ID required"));
  if (auto r = check_purchase_order_figures(order); !r) return r;
  if (auto known = require_vendor_and_products(db, order); !known) return known;
  const std::int64_t id = *order.id;
  static constexpr audit_service::LineRows kLines[] = {{"purchase_order_line_items", "purchase_order_id"}};
  return audit_service::write_keeping_history_of_changes(db, "purchase_orders", id, kLines, [&] {
   return db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto r = db::execute(
            c,
            "UPDATE purchase_orders SET vendor_id = ?1, order_date = ?2, expected_date = ?3, "
            "status = ?4, subtotal = ?5, tax_amount = ?6, total = ?7, shipping_address = ?8, "
            "shipping_method = ?9, terms = ?10, notes = ?11, approved_by = ?12, approved_at = ?13, "
            "updated_at = datetime('now') WHERE id = ?14",
            order.vendor_id, order.order_date, order.expected_date, models::as_str(order.status),
            order.subtotal, order.tax_amount, order.total, order.shipping_address,
            order.shipping_method, order.terms, order.notes, order.approved_by, order.approved_at, id);
        !r)
      return r;
    // What the database holds for a line now. The limits below are tested against these counts,
    // not against those in the order passed in, which may have been loaded before a later receipt
    // or bill.
    struct Stored {
      std::int64_t id = 0;
      std::string description;
      double received = 0;
      double billed = 0;
    };
    std::vector<Stored> stored;
    {
      auto read = db::query_all(
          c,
          "SELECT id, description, COALESCE(received_quantity, 0), COALESCE(billed_quantity, 0) "
          "FROM purchase_order_line_items WHERE purchase_order_id = ?1",
          [](const db::Statement& s) -> Result<Stored> {
            auto line_id = s.get_int64(0);
            auto description = s.get_text(1);
            auto received = s.get_real(2);
            auto billed = s.get_real(3);
            if (!line_id || !description || !received || !billed)
              return fail(AppError::database("Unreadable purchase order line"));
            return Stored{*line_id, std::move(*description), *received, *billed};
          },
          id);
      if (!read) return fail(read.error());
      stored = std::move(*read);
    }
    // Removals come first. If a later line is refused, the error leaves the callback and the whole
    // transaction fails, the deletions included.
    for (const auto& s : stored) {
      // A given line without an id is unequal to every stored id, so it keeps no row here and is
      // inserted as new below.
      const bool kept = std::any_of(order.line_items.begin(), order.line_items.end(),
                                    [&](const auto& l) { return l.id == s.id; });
      if (kept) continue;
      // Receipt items refer to the line by its id, and query_purchase_order_receipts joins on it,
      // so deleting a received line would drop those items from their receipts.
      if (s.received > 0 || s.billed > 0)
        return fail(AppError::validation(fmt::format(
            "\"{}\" has already been received or billed, so it can't be removed from the order.",
            unicode::echoed(s.description))));
      if (auto r = db::execute(c, "DELETE FROM purchase_order_line_items WHERE id = ?1", s.id); !r)
        return r;
    }
    for (std::size_t n = 0; n < order.line_items.size(); ++n) {
      const auto& l = order.line_items[n];
      // The search covers this order's own rows, so an id that belongs to another order finds no
      // match; the line is inserted here as new and the other order's row is left untouched.
      auto match = std::find_if(stored.begin(), stored.end(), [&](const auto& s) { return l.id == s.id; });
      if (match == stored.end()) {
        if (auto r = rows_::insert_line(c, id, l, static_cast<std::int64_t>(n)); !r) return r;
        continue;
      }
      // The larger count decides: with 4 received and 6 billed the floor is 6, so a new quantity
      // of 5 is refused and 6 is accepted.
      const double floor = std::max(match->received, match->billed);
      if (floor > l.quantity + rows_::kLineSlack)
        return fail(AppError::validation(fmt::format(
            "\"{}\": {} already received or billed, so the quantity can't be less than that.",
            unicode::echoed(l.description),
            unicode::plain_number(floor))));
      // The received and billed counts are left out of the SET list, so an edit cannot overwrite
      // them. line_order is rewritten from the position in the given order, so moving a line is
      // saved as well.
      if (auto r = db::execute(
              c,
              "UPDATE purchase_order_line_items SET product_id = ?1, description = ?2, quantity = ?3, "
              "unit_price = ?4, line_total = ?5, line_order = ?6, vendor_item_number = ?7, "
              "attributes = ?8 WHERE id = ?9",
              l.product_id, l.description, l.quantity, l.unit_price, l.line_total,
              static_cast<std::int64_t>(n), l.vendor_item_number,
              models::serialize_line_attributes(l.attributes), match->id);
          !r)
        return r;
    }
    return {};
   });
  });
}

// Changes the status alone; the lines' received and billed counts stay as they are.
Status set_purchase_order_status(db::Database& db, std::int64_t id, PurchaseOrderStatus status) {
  auto c = db.lock();
  return rows_::write_status(c, id, status);
}

// --- list, number, delete ---------------------------------------------------------------------

Result<std::vector<models::PurchaseOrderSummary>> query_purchase_orders(
    db::Database& db, const models::PurchaseOrderFilter& filter) {
  // The quantities are summed per listed order, so a page costs its own rows only.
  db::ParamQuery q;
  // Subqueries rather than a join on the lines, which would repeat each order once per line.
  // COALESCE gives 0 for an order without lines, and WHERE 1=1 lets each filter below be appended
  // with AND, whichever comes first.
  q.sql =
      "SELECT po.id, po.po_number, po.vendor_id, v.company_name, po.order_date, po.expected_date, "
      "po.status, po.total, "
      "(SELECT COALESCE(SUM(li.received_quantity), 0) FROM purchase_order_line_items li "
      "WHERE li.purchase_order_id = po.id) AS items_received, "
      "(SELECT COALESCE(SUM(li.quantity), 0) FROM purchase_order_line_items li "
      "WHERE li.purchase_order_id = po.id) AS items_ordered "
      "FROM purchase_orders po JOIN vendors v ON v.id = po.vendor_id WHERE 1=1";
  if (filter.vendor_id) q.add(" AND po.vendor_id = ?", *filter.vendor_id);
  if (filter.status) q.add(" AND po.status = ?", *filter.status);
  if (filter.date_from) q.add(" AND po.order_date >= ?", *filter.date_from);
  if (filter.date_to) q.add(" AND po.order_date <= ?", *filter.date_to);
  // The id settles orders of the same date, so the sequence is fixed and an order does not drift
  // between pages.
  q.sql += " ORDER BY po.order_date DESC, po.id DESC";
  q.paging(filter.page, filter.per_page);
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::PurchaseOrderSummary>);
}

// The filter holds one status at a time, so sent and partly received orders are read by two
// queries and then merged.
Result<std::vector<models::PurchaseOrderSummary>> query_open_purchase_orders(db::Database& db) {
  models::PurchaseOrderFilter filter;
  filter.status = "sent";
  auto sent = query_purchase_orders(db, filter);
  if (!sent) return fail(sent.error());
  filter.status = "partial";
  auto partial = query_purchase_orders(db, filter);
  if (!partial) return fail(partial.error());
  std::vector<models::PurchaseOrderSummary> open = std::move(*sent);
  open.insert(open.end(), std::make_move_iterator(partial->begin()),
              std::make_move_iterator(partial->end()));
  // Appending one sorted list to another breaks the sequence, so the same rule as in the query is
  // applied again: the later date first, then the higher id. Sent orders of the 3rd and 1st and a
  // partial one of the 2nd come out as 3rd, 2nd, 1st.
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
    return a.order_date != b.order_date ? a.order_date > b.order_date : a.id > b.id;
  });
  return open;
}

// Takes the text after "PO-" as a number, so the highest is found by value: after PO-0999 and
// PO-1000 comes PO-1001. With no such order the answer is PO-0001. Four digits is a minimum width,
// so 10000 gives PO-10000. Nothing is reserved: a second call before the order is inserted returns
// the same number.
Result<std::string> next_po_number(db::Database& db) {
  auto c = db.lock();
  auto top = db::one_row(db::query_int64(
      c,
      "SELECT COALESCE(MAX(CAST(SUBSTR(po_number, 4) AS INTEGER)), 0) + 1 FROM purchase_orders "
      "WHERE po_number LIKE 'PO-%'"));
  if (!top) return fail(top.error());
  return fmt::format("PO-{:04}", *top);
}

Status remove_purchase_order(db::Database& db, std::int64_t id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Counted in the same transaction as the deletes, so both refusals are decided before a row is
    // removed.
    auto receipts = db::one_row(db::query_int64(
        c, "SELECT COUNT(*) FROM purchase_order_receipts WHERE purchase_order_id = ?1", id));
    if (!receipts) return fail(receipts.error());
    if (*receipts > 0)
      return fail(AppError::validation(
          "Cannot delete purchase order with existing receipts. Mark as cancelled instead."));
    // A bill made from the order keeps its link to it; test before anything is deleted, so the
    // order is never left without its lines.
    auto bills = db::one_row(
        db::query_int64(c, "SELECT COUNT(*) FROM bills WHERE purchase_order_id = ?1", id));
    if (!bills) return fail(bills.error());
    // Bills count whatever their status, so a voided one still keeps the order from being deleted.
    if (*bills > 0)
      return fail(AppError::validation(
          "Cannot delete purchase order that has been billed. Mark as cancelled instead."));
    // The lines refer to the order by its id, so they go before the order row.
    if (auto r = db::execute(c, "DELETE FROM purchase_order_line_items WHERE purchase_order_id = ?1", id); !r)
      return r;
    return db::execute(c, "DELETE FROM purchase_orders WHERE id = ?1", id);
  });
}

// --- receiving --------------------------------------------------------------------------------

namespace purchase_order_receiving {

// The check pass, before anything is written: the order still open, each line on it, and no line
// brought in beyond what was ordered. A line named twice is tested with its entries added up, so
// two halves can never bring in more than was ordered.
Status check_receivable(db::Connection& c, const models::ReceiveItemsRequest& request) {
  // The result has two layers: the outer is empty when there is no such row, the inner when the
  // status is null. Cancelled is the one status refused; an order already marked received passes
  // here and is held back by the quantities remaining on its lines.
  auto status = db::query_one(c, "SELECT status FROM purchase_orders WHERE id = ?1",
                              [](const db::Statement& s) { return s.get_opt_text(0); },
                              request.purchase_order_id);
  if (!status) return fail(status.error());
  if (*status && models::parse_purchase_order_status((*status)->value_or("")) ==
                     PurchaseOrderStatus::Cancelled)
    return fail(AppError::validation("This purchase order was cancelled; it cannot be received."));
  // Running sum per line id. With 10 ordered and 6 received, 4 remain; entries of 3 and 2 for that
  // line give totals of 3, which passes, and 5, which is refused although each entry alone would
  // fit.
  std::map<std::int64_t, double> asked;
  for (const auto& e : request.items) {
    if (auto r = money::check_quantity(e.quantity_received, "A quantity to receive"); !r)
      return fail(r.error());
    struct Line {
      std::int64_t order_id;
      double received;
      double quantity;
    };
    auto line = db::found_or(db::query_one(
        c,
        "SELECT purchase_order_id, COALESCE(received_quantity, 0), quantity "
        "FROM purchase_order_line_items WHERE id = ?1",
        [](const db::Statement& s) -> Result<Line> {
          auto o = s.get_int64(0);
          auto r = s.get_real(1);
          auto q = s.get_real(2);
          if (!o || !r || !q) return fail(AppError::database("Unreadable purchase order line"));
          return Line{*o, *r, *q};
        },
        e.line_item_id),
        AppError::not_found(fmt::format("Purchase order line {} not found", e.line_item_id)));
    if (!line) return fail(line.error());
    // The line was looked up by its id alone, so it may belong to another order; without this test
    // a receipt could raise the count on an order it does not name.
    if (line->order_id != request.purchase_order_id)
      return fail(AppError::validation("That line is not on this purchase order"));
    const double remaining = line->quantity - line->received;
    // An entry that is not above zero stays out of the sum, so it cannot make room for another
    // entry on the same line. write_received_lines skips the same entries.
    const double total = e.quantity_received > 0 ? (asked[e.line_item_id] += e.quantity_received)
                                                 : e.quantity_received;
    if (total > remaining)
      return fail(AppError::validation(
          fmt::format("Cannot receive {} items. Only {} remaining to receive.",
                      unicode::plain_number(total), unicode::plain_number(remaining))));
  }
  return {};
}

// The receipt's items and the lines' received quantities; answers the stock each product gains.
Result<std::vector<std::pair<std::int64_t, double>>> write_received_lines(
    db::Connection& c, const models::ReceiveItemsRequest& request, std::int64_t receipt_id) {
  std::vector<std::pair<std::int64_t, double>> stock;
  for (const auto& e : request.items) {
    // Entries that are not above zero write no receipt item and move no stock. The negated form
    // skips a NaN as well.
    if (!(e.quantity_received > 0)) continue;
    if (auto r = db::execute(c,
                             "INSERT INTO purchase_order_receipt_items (receipt_id, line_item_id, "
                             "quantity_received) VALUES (?1, ?2, ?3)",
                             receipt_id, e.line_item_id, e.quantity_received);
        !r)
      return fail(r.error());
    // The database adds to its current value, so two entries for one line both count: 6 received,
    // then 3 and 1, ends at 10.
    if (auto r = db::execute(c,
                             "UPDATE purchase_order_line_items SET received_quantity = "
                             "COALESCE(received_quantity, 0) + ?1 WHERE id = ?2",
                             e.quantity_received, e.line_item_id);
        !r)
      return fail(r.error());
    auto product = db::one_row(db::query_one(
        c, "SELECT product_id FROM purchase_order_line_items WHERE id = ?1",
        [](const db::Statement& s) { return s.get_opt_int64(0); }, e.line_item_id));
    if (!product) return fail(product.error());
    // A line without a product moves no stock. The outer layer, whether the row exists, was
    // already taken off by one_row, so this tests whether product_id is null. A product on two
    // lines gets two entries, not one sum.
    if (*product) stock.emplace_back(**product, e.quantity_received);
  }
  return stock;
}

// Received once every ordered quantity has come in, partly received once any has.
Status mark_received_status(db::Connection& c, std::int64_t order_id) {
  // Sums over all the order's lines, read after write_received_lines has raised the counts.
  struct Totals {
    double ordered;
    double received;
  };
  auto totals = db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(quantity), 0), COALESCE(SUM(received_quantity), 0) "
      "FROM purchase_order_line_items WHERE purchase_order_id = ?1",
      [](const db::Statement& s) -> Result<Totals> {
        auto o = s.get_real(0);
        auto r = s.get_real(1);
        if (!o || !r) return fail(AppError::database("Unreadable purchase order totals"));
        return Totals{*o, *r};
      },
      order_id));
  if (!totals) return fail(totals.error());
  // Sums can stand for the whole order because check_receivable holds each line to what it
  // ordered, so extra on one line cannot hide a gap on another. With 10 and 5 ordered, 10 and 3
  // received make 13 of 15, which is partial; two more make it received.
  if (totals->received >= totals->ordered) return rows_::write_status(c, order_id, PurchaseOrderStatus::Received);
  if (totals->received > 0) return rows_::write_status(c, order_id, PurchaseOrderStatus::Partial);
  // Nothing has come in yet, so the status stays as it was.
  return {};
}

}  // namespace purchase_order_receiving

// Also called by billing from inside its own open transaction, so in_transaction has to work when
// nested. Returns the id of the new receipt.
Result<std::int64_t> receive_purchase_order_lines(db::Database& db,
                                                  const models::ReceiveItemsRequest& request) {
  namespace receiving = purchase_order_receiving;
  std::int64_t receipt_id = 0;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Checked within the transaction that writes, so the remaining quantities tested are the ones
    // the writes below add to.
    if (auto r = receiving::check_receivable(c, request); !r) return r;
    auto receipt = db::insert(c,
                              "INSERT INTO purchase_order_receipts (purchase_order_id, receipt_date, "
                              "received_by, notes) VALUES (?1, ?2, ?3, ?4)",
                              request.purchase_order_id, request.receipt_date, request.received_by,
                              request.notes);
    if (!receipt) return fail(receipt.error());
    receipt_id = *receipt;
    auto stock = receiving::write_received_lines(c, request, receipt_id);
    if (!stock) return fail(stock.error());
    // Has to follow write_received_lines, since the status is worked out from the counts that call
    // has just raised.
    if (auto r = receiving::mark_received_status(c, request.purchase_order_id); !r) return r;
    // Stock comes last but still inside the callback, so an adjustment that fails also fails the
    // receipt and the raised counts. Each adjustment carries the order's id, not the receipt's.
    for (const auto& [product, quantity] : *stock)
      if (auto r = stock_service::record_stock_adjustment(db, product, quantity, "purchase",
                                                          "purchase_order", request.purchase_order_id,
                                                          std::nullopt);
          !r)
        return r;
    return {};
  });
  if (!written) return fail(written.error());
  return receipt_id;
}

Result<std::vector<models::PurchaseOrderReceipt>> query_purchase_order_receipts(db::Database& db,
                                                                                std::int64_t id) {
  // One lock covers both reads, so the items belong to the receipts just listed.
  auto c = db.lock();
  auto receipts = db::query_all(
      c, "SELECT * FROM purchase_order_receipts WHERE purchase_order_id = ?1 ORDER BY receipt_date DESC, id DESC",
      models::map_row<models::PurchaseOrderReceipt>, id);
  if (!receipts) return fail(receipts.error());
  // Every receipt's items in one statement, handed out by receipt.
  auto read = db::query_all(
      c,
      "SELECT pori.id, pori.receipt_id, pori.line_item_id, pori.quantity_received, poli.description "
      "FROM purchase_order_receipt_items pori "
      "JOIN purchase_order_line_items poli ON poli.id = pori.line_item_id "
      "WHERE pori.receipt_id IN (SELECT id FROM purchase_order_receipts WHERE purchase_order_id = ?1) "
      "ORDER BY pori.id",
      models::map_row<models::PurchaseOrderReceiptItem>, id);
  if (!read) return fail(read.error());
  std::map<std::int64_t, std::vector<models::PurchaseOrderReceiptItem>> by_receipt;
  // The rows come in id order and are appended in that order, so each receipt's items keep it.
  for (auto& i : *read) by_receipt[i.receipt_id.value_or(0)].push_back(std::move(i));
  // Uses find rather than the index operator, so a receipt without items adds no empty entry to
  // the map and keeps its list as read. A receipt's id is unique, so each list is moved out once.
  for (auto& r : *receipts)
    if (auto found = by_receipt.find(*r.id); found != by_receipt.end()) r.items = std::move(found->second);
  return receipts;
}

// --- billing ----------------------------------------------------------------------------------

namespace purchase_order_billing {

// A quantity to bill on one order line. line points into the loaded order's line_items, so that
// order must outlive the picks and its vector must not be changed while they are in use.
struct Pick {
  const PurchaseOrderLineItem* line = nullptr;
  double quantity = 0;
};

// The vendor's own default comes first, and the cost of goods sold role stands in when there is
// none. The one account found is used for all lines of the bill.
Result<std::int64_t> expense_account(db::Database& db, const models::Vendor& vendor) {
  if (vendor.default_expense_account_id) return *vendor.default_expense_account_id;
  return account_service::find_role_account_id(db, "cost_of_goods_sold");
}

// The lines and quantities asked for, or else every line's unbilled rest.
Result<std::vector<std::pair<std::int64_t, double>>> selected_lines(const models::PurchaseOrder& order,
                                                                    const models::BillFromOrderRequest& request) {
  std::vector<std::pair<std::int64_t, double>> selection;
  // Lines asked for are taken as they stand apart from the quantity check; whether they are on the
  // order and still unbilled is tested in add_bill_lines. An empty list means the whole unbilled
  // rest, so a caller that finds nothing to bill must stop before it gets here.
  if (!request.lines.empty()) {
    for (const auto& l : request.lines) {
      if (auto r = money::check_quantity(l.quantity, "A quantity to bill"); !r) return fail(r.error());
      selection.emplace_back(l.line_item_id, l.quantity);
    }
  } else {
    for (const auto& l : order.line_items)
      if (l.quantity - l.billed_quantity > rows_::kBillSlack)
        selection.emplace_back(*l.id, l.quantity - l.billed_quantity);
  }
  // Covers both ways to end up with nothing: an order that is fully billed leaves the selection
  // empty, for which none_of is true, and a request may name lines with quantities of zero.
  if (std::none_of(selection.begin(), selection.end(), [](const auto& s) { return s.second > 0; }))
    return fail(AppError::validation("There is nothing left to bill on this purchase order."));
  return selection;
}

// The bill's lines, each checked against what is still unbilled on its order line (a line named
// twice is checked with both together); answers the subtotal.
Result<double> add_bill_lines(const models::PurchaseOrder& order,
                              const std::vector<std::pair<std::int64_t, double>>& selection,
                              std::int64_t account, models::Bill& bill, std::vector<Pick>& picks) {
  // Quantity asked for so far on each line. With 10 ordered and 6 billed, 4 is left; entries of 2
  // and 3 give totals of 2, which passes, and 5, which is refused.
  std::map<std::int64_t, double> asked;
  double subtotal = 0;
  for (const auto& [line_id, quantity] : selection) {
    if (!(quantity > 0)) continue;
    auto it = std::find_if(order.line_items.begin(), order.line_items.end(),
                           [&](const auto& l) { return l.id == line_id; });
    if (it == order.line_items.end())
      return fail(AppError::validation("That line is not on this purchase order"));
    const double left = it->quantity - it->billed_quantity;
    const double total = (asked[line_id] += quantity);
    if (total > left + rows_::kBillSlack)
      return fail(AppError::validation(fmt::format(
          "Cannot bill {} of \"{}\" — only {} of the {} ordered is still unbilled. Change the "
          "order if the vendor is invoicing more.",
          unicode::plain_number(total),
          unicode::echoed(it->description),
          unicode::plain_number(left), unicode::plain_number(it->quantity))));
    models::BillLineItem bl;
    bl.account_id = account;
    // Description, product and unit price are copied unchanged from the order line.
    // recompute_billed_quantities has nothing else to match a bill line to its order line, so
    // altering one of them here would break that match.
    bl.description = it->description;
    bl.product_id = it->product_id;
    bl.quantity = quantity;
    bl.unit_price = it->unit_price;
    bl.line_total = quantity * it->unit_price;
    if (auto r = money::check_amount(bl.line_total, "A line's amount"); !r) return fail(r.error());
    // Taken before the line is pushed, so the first line gets 0.
    bl.line_order = static_cast<std::int32_t>(bill.line_items.size());
    subtotal += bl.line_total;
    bill.line_items.push_back(std::move(bl));
    picks.push_back({&*it, quantity});
  }
  return subtotal;
}

// The bill's head: the order's vendor, the request's dates and reference, and the order's tax in
// the share the billed lines are of its subtotal.
Status fill_bill_head(db::Database& db, const models::PurchaseOrder& order,
                      const models::BillFromOrderRequest& request, double subtotal, models::Bill& bill) {
  // Tax follows the share billed: on an order of 200 with 20 tax, billing 50 gives 50 / 200 * 20 =
  // 5.00. An order subtotal that within_half_cent accepts, 0 among them, skips the division and
  // leaves the tax at 0.
  double tax = 0;
  if (!money::within_half_cent(order.subtotal))
    tax = money::round_cents(subtotal / order.subtotal * order.tax_amount);
  if (auto r = money::check_amount(subtotal + tax, "The bill's total"); !r) return r;
  auto number = bill_service::generate_bill_number(db);
  if (!number) return fail(number.error());
  bill.bill_number = std::move(*number);
  bill.vendor_id = order.vendor_id;
  bill.vendor_name = order.vendor_name;
  bill.bill_date = request.bill_date;
  bill.due_date = request.due_date;
  bill.reference_number = request.reference_number;
  bill.status = models::BillStatus::Unpaid;
  bill.subtotal = subtotal;
  bill.tax_amount = tax;
  bill.total = subtotal + tax;
  bill.amount_paid = 0;
  bill.balance_due = bill.total;
  // The link by which the rest of this code finds an order's bills: it blocks deleting the order
  // and feeds the recount of billed quantities.
  bill.purchase_order_id = order.id;
  bill.currency_code = "";
  bill.exchange_rate = 0;
  return {};
}

// What of the billed lines has not come in yet is received with the bill, the receipt linked to it.
Status receive_with_bill(db::Database& db, db::Connection& c, const models::PurchaseOrder& order,
                         const models::BillFromOrderRequest& request, const std::vector<Pick>& picks,
                         std::int64_t bill_id) {
  // Goes through the ordinary receiving path, so these goods pass the same checks and reach stock
  // and the order's status in the same way.
  models::ReceiveItemsRequest receive;
  receive.purchase_order_id = *order.id;
  receive.receipt_date = request.bill_date;
  receive.notes = "Received with the vendor's invoice";
  std::map<std::int64_t, double> receiving;  // what this receipt already takes of a line
  for (const auto& p : picks) {
    // The order was loaded before this receipt, so its received count is the old one and the takes
    // so far are subtracted as well. With 10 ordered, 7 received and two picks of 2, the first has
    // room for 3 and takes 2, the second has room for 1 and takes 1.
    const double room = p.line->quantity - p.line->received_quantity - receiving[*p.line->id];
    // Billing may go over by its slack but receiving may not, so the take is capped: 5.0003 billed
    // on an untouched line of 5 receives 5.
    const double take = std::min(p.quantity, room);
    // Also passes over lines that have already come in, whose room is zero or below.
    if (take <= rows_::kBillSlack) continue;
    receiving[*p.line->id] += take;
    receive.items.push_back({*p.line->id, take});
  }
  // All billed goods were already in, so no empty receipt is made.
  if (receive.items.empty()) return {};
  auto receipt = receive_purchase_order_lines(db, receive);
  if (!receipt) return fail(receipt.error());
  // The link is set afterwards because the receive request carries no bill id.
  return db::execute(c, "UPDATE purchase_order_receipts SET bill_id = ?1 WHERE id = ?2", bill_id, *receipt);
}

}  // namespace purchase_order_billing

Result<std::int64_t> create_bill_from_purchase_order(db::Database& db,
                                                     const models::BillFromOrderRequest& request) {
  namespace billing = purchase_order_billing;
  std::int64_t bill_id = 0;
  // Everything, the checks included, inside one transaction: two bills made at once cannot both
  // take the same unbilled quantity.
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Loaded inside the transaction, so the billed counts used for the checks are the ones raised
    // below. The order stays alive to the end of the callback, which the pointers in picks need.
    auto order = load_purchase_order(db, request.purchase_order_id);
    if (!order) return fail(order.error());
    if (order->status == PurchaseOrderStatus::Cancelled)
      return fail(AppError::validation("This purchase order was cancelled; it cannot be billed."));
    auto selection = billing::selected_lines(*order, request);
    if (!selection) return fail(selection.error());
    auto vendor = vendor_service::load_vendor(db, order->vendor_id);
    if (!vendor) return fail(AppError::not_found(fmt::format("Vendor {} not found", order->vendor_id)));
    auto account = billing::expense_account(db, *vendor);
    if (!account) return fail(account.error());

    std::vector<billing::Pick> picks;
    models::Bill bill;
    auto subtotal = billing::add_bill_lines(*order, *selection, *account, bill, picks);
    if (!subtotal) return fail(subtotal.error());
    if (auto r = billing::fill_bill_head(db, *order, request, *subtotal, bill); !r) return r;
    // The bill is moved away here; picks point into the order, not the bill, and remain usable.
    auto made = bill_service::create_bill(db, std::move(bill));
    if (!made) return fail(made.error());
    bill_id = *made;
    // The counts rise by the quantities that went on the bill, one update per pick, so a line
    // picked twice is raised twice.
    for (const auto& p : picks)
      if (auto r = db::execute(c,
                               "UPDATE purchase_order_line_items SET billed_quantity = "
                               "COALESCE(billed_quantity, 0) + ?1 WHERE id = ?2",
                               p.quantity, *p.line->id);
          !r)
        return r;
    // Without receive the billed count may run ahead of the received one; the goods can still be
    // received on their own later.
    if (!request.receive) return {};
    return billing::receive_with_bill(db, c, *order, request, picks, bill_id);
  });
  if (!written) return fail(written.error());
  return bill_id;
}

// Bills what has come in but is not yet billed, by building an explicit list of lines. The order
// is read here before the billing transaction begins; create_bill_from_purchase_order loads it
// again and checks the quantities against the unbilled rest at that time.
Result<std::int64_t> bill_received_purchase_order(db::Database& db,
                                                  const models::ConvertToBillRequest& request) {
  auto order = load_purchase_order(db, request.purchase_order_id);
  if (!order) return fail(order.error());
  models::BillFromOrderRequest bill;
  for (const auto& l : order->line_items) {
    // With 8 received and 5 billed, 3 is billed. A line billed ahead of its receipt, say 5
    // received and 8 billed, comes to 0 and is left out.
    const double amount = std::max(0.0, l.received_quantity - l.billed_quantity);
    if (amount > rows_::kBillSlack) bill.lines.push_back({*l.id, amount});
  }
  // This stop is needed: an empty list would make selected_lines take every unbilled quantity,
  // goods that have not arrived included.
  if (bill.lines.empty())
    return fail(AppError::validation("Everything received on this purchase order has already been billed."));
  bill.purchase_order_id = request.purchase_order_id;
  bill.bill_date = request.bill_date;
  bill.due_date = request.due_date;
  bill.reference_number = request.reference_number;
  // These quantities have already been received, so the bill must not bring them in again.
  bill.receive = false;
  return create_bill_from_purchase_order(db, bill);
}

// Rebuilds the billed counts from the order's bills that are not void. The counts are replaced,
// not added to, so running it twice gives the same result, and a voided bill gives its quantities
// back.
Status recompute_billed_quantities(db::Database& db, std::int64_t purchase_order_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto lines = rows_::load_lines(c, purchase_order_id);
    if (!lines) return fail(lines.error());
    // One total per order line, at the same index as in lines.
    std::vector<double> billed(lines->size(), 0.0);
    struct BillLine {
      std::optional<std::int64_t> product;
      std::string description;
      double quantity = 0;
      double price = 0;
    };
    auto bill_lines = db::query_all(
        c,
        "SELECT bl.product_id, bl.description, bl.quantity, bl.unit_price FROM bill_line_items bl "
        "JOIN bills b ON b.id = bl.bill_id WHERE b.purchase_order_id = ?1 AND b.status != 'void' "
        "ORDER BY b.id, bl.line_order, bl.id",
        [](const db::Statement& s) -> Result<BillLine> {
          auto product = s.get_opt_int64(0);
          auto description = s.get_text(1);
          auto quantity = s.get_real(2);
          auto price = s.get_real(3);
          if (!product || !description || !quantity || !price)
            return fail(AppError::database("Unreadable bill line"));
          return BillLine{*product, std::move(*description), *quantity, *price};
        },
        purchase_order_id);
    if (!bill_lines) return fail(bill_lines.error());
    // Each bill line goes whole to one order line with the same product, description and price:
    // the first that still has room. With two identical lines of 5 and bill lines of 5 and 3, the
    // first line gets 5 and the second 3.
    for (const auto& b : *bill_lines) {
      std::optional<std::size_t> first;
      std::optional<std::size_t> with_room;
      for (std::size_t i = 0; i < lines->size() && !with_room; ++i) {
        const auto& l = (*lines)[i];
        if (!rows_::same_product(l.product_id, b.product) || l.description != b.description ||
            std::abs(l.unit_price - b.price) > rows_::kLineSlack)
          continue;
        if (!first) first = i;
        if (l.quantity - billed[i] > rows_::kBillSlack) with_room = i;
      }
      // When all matching lines are full, the quantity goes to the first of them, so billing
      // beyond the order still shows in the counts. A bill line that matches no order line is
      // counted nowhere.
      if (auto target = with_room ? with_room : first) billed[*target] += b.quantity;
    }
    for (std::size_t i = 0; i < lines->size(); ++i) {
      // Lines whose stored count already agrees are not written again.
      if (std::abs((*lines)[i].billed_quantity - billed[i]) <= rows_::kLineSlack) continue;
      if (auto r = db::execute(c, "UPDATE purchase_order_line_items SET billed_quantity = ?1 WHERE id = ?2",
                               billed[i], *(*lines)[i].id);
          !r)
        return r;
    }
    return {};
  });
}

}  // namespace velquorn::purchase_order_service
