/*
 * Reads a product's adjustment history and books manual changes to its stock. A manual change runs
 * in two stages: the quantity and its history row are written in one transaction, and after the
 * commit the audit entry is written and the product read back. An error from that last read
 * therefore arrives with the stock already moved, so repeating the call would move it twice.
 */
#include "services/stock_service.h"

#include "common/json.h"
#include "models/row_read.h"
#include "services/audit_service.h"
#include "services/product_service.h"
#include "services/sales_receipt_service.h"

namespace velquorn::stock_service {

Result<std::vector<models::StockAdjustment>> query_stock_history(db::Database& db,
                                                                 std::int64_t product_id) {
  auto c = db.lock();
  // adjusted_at has whole seconds only; the id keeps rows of the same second newest first.
  auto st = c.prepare(
      "SELECT id, product_id, adjustment_type, quantity_change, quantity_before, "
      "quantity_after, unit_cost, reference_type, reference_id, notes, "
      "adjusted_by, adjusted_at "
      "FROM stock_adjustments "
      "WHERE product_id = ?1 "
      "ORDER BY adjusted_at DESC, id DESC "
      "LIMIT 100");
  if (!st) return fail(st.error());
  st->bind_all(product_id);
  return models::rows::map_rows(*st, models::map_stock_adjustment_row);
}

// A change of -3 of type "damage" on product 7 gives
// {"adjustment_type":"damage","product_id":7,"quantity_change":-3.0}. The type is free text, so
// bytes that are not UTF-8 are replaced; with the default handler dump() would throw on them.
std::string stock_adjustment_audit_json(std::string_view adjustment_type, std::int64_t product_id,
                                        double quantity_change) {
  json j = json::object();
  j["adjustment_type"] = adjustment_type;
  j["product_id"] = product_id;
  j["quantity_change"] = quantity_change;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<models::Product> adjust_stock(db::Database& db, std::int64_t product_id,
                                     double quantity_change, std::string_view adjustment_type,
                                     const std::optional<std::string>& notes) {
  {
    // The new quantity and its history row stand or fall together.
    auto c = db.lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    if (!tx) return fail(tx.error());
    std::optional<std::string_view> note;
    if (notes) note = *notes;
    if (auto r = sales_receipt_service::record_stock_adjustment(
            db, product_id, quantity_change, adjustment_type, "manual", std::nullopt, note);
        !r)
      return fail(r.error());
    // Committed before the audit entry is written, so a change that failed leaves none.
    if (auto r = tx->commit(); !r) return fail(r.error());
  }
  (void)audit_service::log_change(
      db, "stock_adjustments", product_id, "INSERT", std::nullopt,
      stock_adjustment_audit_json(adjustment_type, product_id, quantity_change));
  return product_service::load_product(db, product_id);
}

}  // namespace velquorn::stock_service
