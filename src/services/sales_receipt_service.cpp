/*
 * Stock movement for one product: reads the current quantity, stores the new one and logs both
 * figures with the causing document. Nothing here commits or rolls back, so a failure after the
 * update is left for the caller's transaction to undo.
 */
#include "services/sales_receipt_service.h"

namespace velquorn::sales_receipt_service {

Status record_stock_adjustment(db::Database& db, std::int64_t product_id, double quantity_change,
                               std::string_view adjustment_type,
                               std::optional<std::string_view> reference_type,
                               std::optional<std::int64_t> reference_id,
                               std::optional<std::string_view> notes) {
  // One lock across read, update and insert, so no other writer slips in between.
  auto c = db.lock();
  double before = 0;
  std::int64_t tracked = 0;
  {
    auto st = c.prepare("SELECT quantity_on_hand, track_inventory FROM products WHERE id = ?1");
    if (!st) return fail(st.error());
    st->bind_all(product_id);
    auto row = st->step();
    if (!row) return fail(row.error());
    // A step that succeeds without a row means the id matches no product, which is told apart from
    // a failed read above.
    if (!*row) return fail(AppError::database("Query returned no rows"));
    auto q = st->get_real(0);
    if (!q) return fail(q.error());
    auto t = st->get_int64(1);
    if (!t) return fail(t.error());
    before = *q;
    tracked = *t;
  }
  if (tracked != 1) return {};

  // With 3 on hand and a change of -5, the product is left at -2 and the history row holds 3, -5
  // and -2.
  const double after = before + quantity_change;
  {
    auto st = c.prepare(
        "UPDATE products SET quantity_on_hand = ?1, updated_at = datetime('now') WHERE id = ?2");
    if (!st) return fail(st.error());
    st->bind_all(after, product_id);
    // Returning here keeps the history from logging a change that was not stored.
    if (auto r = st->run(); !r) return r;
  }
  auto st = c.prepare(
      "INSERT INTO stock_adjustments (product_id, adjustment_type, quantity_change, "
      "quantity_before, quantity_after, reference_type, reference_id, notes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!st) return fail(st.error());
  st->bind_all(product_id, adjustment_type, quantity_change, before, after, reference_type,
               reference_id, notes);
  return st->run();
}

}  // namespace velquorn::sales_receipt_service
