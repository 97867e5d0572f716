/*
 * Keeps the on-hand quantity of products and a log of every move in step. A move reads the product
 * row, works out the new quantity, checks it, updates the product and inserts a history row, all
 * under one lock on the database. The manual adjustment wraps that same move in an audited write
 * and then loads the product again, while the history query reads back the logged rows.
 */
#include "services/catalog/stock_service.h"

#include <fmt/format.h>

#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"
#include "services/catalog/product_service.h"

namespace velquorn::stock_service {

// Returns at the first step that fails, so a refused quantity leaves both tables untouched,
// because the checks come before the first write. The optional arguments are bound as they are, so
// a move without a source document or note can still be logged.
Status record_stock_adjustment(db::Database& db, std::int64_t product_id, double quantity_change,
                               std::string_view adjustment_type,
                               std::optional<std::string_view> reference_type,
                               std::optional<std::int64_t> reference_id,
                               std::optional<std::string_view> notes) {
  // One lock across read, update and insert, so no other writer slips in between.
  auto c = db.lock();
  struct Stock {
    double quantity;
    std::int64_t tracked;
  };
  // Finding no row is not a failure of the query itself; found_or turns that case into the
  // not-found error, so the code below can rely on having a quantity.
  auto stock = db::found_or(db::query_one(
      c, "SELECT quantity_on_hand, track_inventory FROM products WHERE id = ?1",
      [](const db::Statement& st) -> Result<Stock> {
        auto q = st.get_real(0);
        if (!q) return fail(q.error());
        auto t = st.get_int64(1);
        if (!t) return fail(t.error());
        return Stock{*q, *t};
      },
      product_id),
      AppError::not_found(fmt::format("Product {} not found", product_id)));
  if (!stock) return fail(stock.error());
  // Only a flag of exactly 1 counts as tracked. This exit comes before the quantity checks, so for
  // an untracked product even an out-of-range change succeeds and no history row is written.
  if (stock->tracked != 1) return {};

  // With 10 on hand and a change of -4, before is 10 and after is 6; the update stores 6 and the
  // history row keeps -4, 10 and 6.
  const double before = stock->quantity;
  const double after = before + quantity_change;
  // Every stock move comes through here, so the change and where it leaves the stock are
  // bounded once for invoices, bills, credits and adjustments alike.
  if (auto r = money::check_quantity(quantity_change, "The change in stock"); !r) return r;
  if (auto r = money::check_quantity(after, "The stock on hand after the change"); !r) return r;
  {
    if (auto r = db::execute(c, "UPDATE products SET quantity_on_hand = ?1, updated_at = datetime('now') WHERE id = ?2", after, product_id); !r) return r;
  }
  return db::execute(c, "INSERT INTO stock_adjustments (product_id, adjustment_type, quantity_change, "
      "quantity_before, quantity_after, reference_type, reference_id, notes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", product_id, adjustment_type, quantity_change, before, after, reference_type, reference_id, notes);
}

Result<std::vector<models::StockAdjustment>> query_stock_history(db::Database& db,
                                                                 std::int64_t product_id) {
  auto c = db.lock();
  // adjusted_at has whole seconds only; the id keeps rows of the same second newest first.
  return db::query_all(c,
                       "SELECT id, product_id, adjustment_type, quantity_change, quantity_before, "
                       "quantity_after, unit_cost, reference_type, reference_id, notes, "
                       "adjusted_by, adjusted_at "
                       "FROM stock_adjustments "
                       "WHERE product_id = ?1 "
                       "ORDER BY adjusted_at DESC, id DESC "
                       "LIMIT 100",
                       models::map_stock_adjustment_row, product_id);
}

// Bytes that are not valid UTF-8 in the type are replaced in the output; with the default error
// handler dump would throw instead.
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
  // The new quantity, its history row and the audit row stand or fall together.
  auto adjusted = audit_service::write_audited(
      db,
      [&]() -> Status {
        // The view points into the caller's string, which outlives this call, so the text isn't
        // copied here.
        std::optional<std::string_view> note;
        if (notes) note = *notes;
        return record_stock_adjustment(db, product_id, quantity_change, adjustment_type, "manual",
                                       std::nullopt, note);
      },
      [&] {
        return audit_service::AuditRow{
            "stock_adjustments", product_id, "INSERT", std::nullopt,
            stock_adjustment_audit_json(adjustment_type, product_id, quantity_change)};
      });
  if (!adjusted) return fail(adjusted.error());
  // Read after the write has succeeded, so the answer carries the stored quantity, not one
  // computed here.
  return product_service::load_product(db, product_id);
}

}  // namespace velquorn::stock_service
