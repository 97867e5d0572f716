/*
 * Stores products in a way that keeps the quantity on hand in step with the stock history.
 * insert_product and update_product_row write the other fields directly but hand quantity changes
 * to stock_service::record_stock_adjustment, within the same transaction. create_product,
 * update_product and delete_product wrap these row functions with the input check and the audit
 * entries, and build the quantity's audit row from what was really stored. The order of writing
 * the tracking flag and adjusting the stock matters, because the stock writer skips untracked
 * products.
 */
#include "services/catalog/product_service.h"

#include <fmt/format.h>

#include <cmath>

#include "db/all_rows.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "common/money.h"
#include "common/json.h"
#include "common/text.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"
#include "services/catalog/stock_service.h"
#include "services/company/validation_service.h"

namespace velquorn::product_service {

namespace {

// Quantities closer than this are the same quantity: no history row for a change of nothing.
constexpr double kQuantityEpsilon = 1e-9;

// This type is not among the document types that the inventory valuation dates by their document,
// so a quantity set here counts from the UTC day it was recorded.
constexpr std::string_view kQuantitySetType = "adjustment_set";
constexpr std::string_view kManualReference = "manual";

// Lets update_product_row compare the row before and after its own UPDATE without loading the
// whole product.
struct StoredStock {
  double quantity = 0;
  bool tracked = false;
};

// The stored quantity and tracking flag of a product, or none when there is no such row.
Result<std::optional<StoredStock>> read_stock(db::Connection& c, std::int64_t id) {
  return db::query_one(
      c, "SELECT COALESCE(quantity_on_hand, 0), track_inventory FROM products WHERE id = ?1",
      [](const db::Statement& st) -> Result<StoredStock> {
        auto q = st.get_real(0);
        if (!q) return fail(q.error());
        // A NULL flag, or one that cannot be read as an integer, counts as not tracked; a quantity
        // that cannot be read is an error instead.
        return StoredStock{*q, !st.is_null(1) && st.get_int64(1).value_or(0) == 1};
      },
      id);
}

// A quantity set on the product is a stock adjustment like any other, and is logged as one.
void add_quantity_change(std::vector<audit_service::AuditRow>& rows, std::int64_t id, double before,
                         double after) {
  // The same margin decides whether the row functions call the stock writer, so the audit log does
  // not report a change that has no history row.
  if (std::abs(after - before) < kQuantityEpsilon) return;
  // The signed change is logged, not the new quantity: going from 5 to 8 logs 3, and from 8 to 5
  // logs -3. The record id is the product's, not that of the adjustment row.
  rows.push_back({"stock_adjustments", id, "INSERT", std::nullopt,
                  stock_service::stock_adjustment_audit_json(kQuantitySetType, id, after - before)});
}

}  // namespace

Result<Product> load_product(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::found_or(
      db::query_one(c, models::kProductById, [](const db::Statement& st) { return models::map_product_row(st); }, id),
      AppError::not_found(fmt::format("Product {} not found", id)));
}

// The sign tests run before the money checks, so a negative price gets its own message. The three
// stock figures go through check_quantity instead of the money check.
Status validate_product_input(const Product& p) {
  if (auto r = validation_service::require_non_empty(p.name, "Product name"); !r) return r;
  if (p.unit_price < 0) return fail(AppError::validation("Unit price cannot be negative"));
  if (p.cost_price < 0) return fail(AppError::validation("Cost price cannot be negative"));
  if (auto r = money::check_all({{p.unit_price, "Unit price"}, {p.cost_price, "Cost price"}}); !r)
    return r;
  if (auto r = money::check_all({{p.quantity_on_hand, "Quantity on hand"},
                                  {p.reorder_point, "Reorder point"},
                                  {p.reorder_quantity, "Reorder quantity"}},
                                 money::check_quantity);
      !r)
    return r;
  // Length is counted in code points, not bytes, so 50 accented letters pass although they take
  // more than 50 bytes in UTF-8. Surrounding spaces count too, since stored_sku keeps them.
  if (p.sku && unicode::code_point_count(*p.sku) > kMaxSkuLength)
    return fail(AppError::validation(fmt::format("SKU cannot exceed {} characters", kMaxSkuLength)));
  return {};
}

std::optional<std::string> stored_sku(const std::optional<std::string>& sku) {
  // Trimming serves just to detect a blank: "   " becomes none, while " A1" is kept with its space
  // and is a different SKU from "A1".
  if (!sku || validation_service::trim_white_space(*sku).empty()) return std::nullopt;
  return sku;
}

std::optional<std::int64_t> find_product_by_sku(db::Database& db, std::string_view sku) {
  auto c = db.lock();
  auto id = db::query_int64(c, "SELECT id FROM products WHERE sku = ?1 LIMIT 1", sku);
  if (!id) return std::nullopt;
  return *id;
}

// Both writes share tx, which is committed at the very end, so a failed opening adjustment does
// not leave behind a committed product without its stock.
Result<std::int64_t> insert_product(db::Database& db, const Product& p) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  {
    // The quantity is bound as 0.0 whatever p holds. For a product entered with 25, the opening
    // adjustment then brings 0 to 25; writing 25 here as well would count it twice.
    if (auto r = db::execute(c, "INSERT INTO products (sku, name, description, category_id, unit_price, cost_price, "
        "track_inventory, quantity_on_hand, reorder_point, reorder_quantity, unit_of_measure, "
        "income_account_id, expense_account_id, asset_account_id, tax_rate_id, is_taxable, "
        "is_service, is_active, vendor_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)", stored_sku(p.sku), p.name, p.description, p.category_id, p.unit_price, p.cost_price, p.track_inventory, 0.0, p.reorder_point, p.reorder_quantity, p.unit_of_measure, p.income_account_id, p.expense_account_id, p.asset_account_id, p.tax_rate_id, p.is_taxable, p.is_service, p.is_active, p.vendor_id); !r) return fail(r.error());
  }
  // Read the id before the adjustment is recorded: another insert on this connection would replace
  // the last row id with its own.
  const std::int64_t id = c.last_insert_rowid();
  // An untracked product gets no adjustment, so a quantity sent with it is dropped and the row
  // stays at 0.
  if (p.track_inventory && std::abs(p.quantity_on_hand) >= kQuantityEpsilon) {
    if (auto r = stock_service::record_stock_adjustment(
            db, id, p.quantity_on_hand, kQuantitySetType, kManualReference, std::nullopt,
            "Opening quantity");
        !r)
      return fail(r.error());
  }
  if (auto r = tx->commit(); !r) return fail(r.error());
  return id;
}

// The stock steps sit on both sides of the UPDATE because the writer needs a tracked row. Turning
// tracking off empties the stock before the flag is cleared, and turning it on sets the quantity
// after the flag is stored.
Status update_product_row(db::Database& db, const Product& p) {
  if (!p.id) return fail(AppError::validation("Product ID required"));
  const std::int64_t id = *p.id;
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  // Taken before the UPDATE, which overwrites the tracking flag; afterwards there would be no
  // telling that tracking is being turned off.
  auto stored = read_stock(c, id);
  if (!stored) return fail(stored.error());

  // Stock leaves a product that stops being tracked through a history row, written while the
  // product is still tracked (the writer ignores untracked products).
  if (*stored && (*stored)->tracked && !p.track_inventory &&
      std::abs((*stored)->quantity) >= kQuantityEpsilon) {
    // The change is the whole stored quantity with its sign turned, so 10 on hand records -10 and
    // an oversold -4 records 4; both end at 0. The quantity in p is ignored in this case.
    if (auto r = stock_service::record_stock_adjustment(
            db, id, -(*stored)->quantity, kQuantitySetType, kManualReference, std::nullopt,
            "Inventory tracking turned off");
        !r)
      return r;
  }
  {
    if (auto r = db::execute(c, "UPDATE products SET sku = ?1, name = ?2, description = ?3, category_id = ?4, "
        "unit_price = ?5, cost_price = ?6, track_inventory = ?7, reorder_point = ?8, "
        "reorder_quantity = ?9, unit_of_measure = ?10, income_account_id = ?11, "
        "expense_account_id = ?12, asset_account_id = ?13, tax_rate_id = ?14, is_taxable = ?15, "
        "is_service = ?16, is_active = ?17, vendor_id = ?18, updated_at = datetime('now') "
        "WHERE id = ?19", stored_sku(p.sku), p.name, p.description, p.category_id, p.unit_price, p.cost_price, p.track_inventory, p.reorder_point, p.reorder_quantity, p.unit_of_measure, p.income_account_id, p.expense_account_id, p.asset_account_id, p.tax_rate_id, p.is_taxable, p.is_service, p.is_active, p.vendor_id, id); !r) return r;
  }
  // Without a stored row the UPDATE above matched nothing and this step is skipped, so the call
  // commits with no change.
  if (*stored && p.track_inventory) {
    // Read again: turning tracking on keeps whatever the row held.
    auto now = read_stock(c, id);
    if (!now) return fail(now.error());
    // The product carries the wanted quantity, while the writer takes the change: 10 stored and 7
    // wanted records -3. If the row is gone the change is 0 and nothing is recorded.
    const double change = *now ? p.quantity_on_hand - (*now)->quantity : 0.0;
    if (std::abs(change) >= kQuantityEpsilon) {
      if (auto r = stock_service::record_stock_adjustment(
              db, id, change, kQuantitySetType, kManualReference, std::nullopt,
              "Quantity on hand changed on the product");
          !r)
        return r;
    }
  }
  return tx->commit();
}

// One hold of the lock covers the count and the DELETE, so another user of this lock cannot add a
// reference in between.
Status delete_product_if_unused(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  {
    // Every table that refers to products: a product with any such row keeps its history.
    auto uses = db::one_row(db::query_one(
        c,
        "SELECT (SELECT COUNT(*) FROM invoice_line_items WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM estimate_line_items WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM purchase_order_line_items WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM stock_adjustments WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM sales_order_line_items WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM bill_line_items WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM vendor_credit_lines WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM sales_receipt_lines WHERE product_id = ?1) + "
        "(SELECT COUNT(*) FROM customer_credit_lines WHERE product_id = ?1)",
        [](const db::Statement& row) { return row.get_int64(0); }, id));
    if (!uses) return fail(uses.error());
    // Stock adjustments count as history, so a tracked product created with an opening quantity is
    // already refused here, even if its stock later went back to 0.
    if (*uses > 0)
      return fail(AppError::validation(
          "Cannot delete product with existing history. Deactivate it instead."));
  }
  return db::execute(c, "DELETE FROM products WHERE id = ?1", id);
}

// The base query ends in a condition that is always true, so each filter can add its own AND
// without knowing whether it is the first. An absent filter adds nothing: without is_active both
// active and inactive products are listed.
Result<std::vector<Product>> query_products(db::Database& db, const ProductFilter& f) {
  db::ParamQuery q{"SELECT * FROM products WHERE 1=1", {}};
  if (f.search) {
    if (auto added = db::add_search(q, " AND (name LIKE ? OR sku LIKE ? OR description LIKE ?)", *f.search); !added)
      return fail(std::move(added.error()));
  }
  if (f.category_id) q.add(" AND category_id = ?", *f.category_id);
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  // False works like absent and does not select well-stocked products. A quantity equal to the
  // reorder point counts as low, so a tracked product with 0 on hand and a reorder point of 0 is
  // listed.
  if (f.low_stock.value_or(false))
    q.sql += " AND track_inventory = 1 AND quantity_on_hand <= reorder_point";
  q.sql += " ORDER BY name COLLATE NATURALSORT";
  // Paging goes last, since in SQL the limit has to follow ORDER BY; without the fixed order the
  // pages could overlap.
  q.paging(f.page, f.per_page);

  // Held until the rows are read, because the cursor steps through the connection while read_all
  // collects them.
  auto c = db.lock();
  auto st = db::open_cursor(c, q);
  if (!st) return fail(st.error());
  models::ProductColumns cols;
  return db::read_all(
      *st, [&](const db::Statement& row) { return models::map_product_row(row, cols); });
}

std::string product_audit_json(std::string_view name, const std::optional<std::string>& sku) {
  json j = json::object();
  j["name"] = name;
  j["sku"] = sku;
  // With the replace handler, invalid UTF-8 in a name becomes the replacement character; the
  // default handler would throw and the audit text would be lost.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<Product> create_product(db::Database& db, Product p) {
  if (auto r = validate_product_input(p); !r) return fail(r.error());
  // Done before the store as well as inside it, so the audit text built from p shows null for a
  // blank SKU, as the row does.
  p.sku = stored_sku(p.sku);
  return audit_service::write_audited(
      db,
      [&]() -> Result<Product> {
        auto id = insert_product(db, p);
        if (!id) return fail(id.error());
        return load_product(db, *id);
      },
      [&](const Product& stored) {
        const std::int64_t id = stored.id.value_or(0);
        std::vector<audit_service::AuditRow> rows{
            {"products", id, "INSERT", std::nullopt, product_audit_json(p.name, p.sku)}};
        // Uses the quantity read back, not the one sent in: an untracked product sent with 5 is
        // stored with 0 and so logs no stock change.
        add_quantity_change(rows, id, 0, stored.quantity_on_hand);
        return rows;
      });
}

Result<Product> update_product(db::Database& db, Product p) {
  if (auto r = validate_product_input(p); !r) return fail(r.error());
  // A check of the command itself, answered without a kind's prefix.
  if (!p.id) return fail(AppError::other("Product ID required"));
  const std::int64_t id = *p.id;
  p.sku = stored_sku(p.sku);
  std::optional<Product> before;
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&]() -> Result<Product> {
        // A failed read leaves before empty and does not stop the update. For an id on no row,
        // update_product_row changes nothing and the load after it answers NotFound.
        if (auto stored = load_product(db, id)) before = std::move(*stored);
        // The snapshot has to be taken before the row is written, or there would be nothing to
        // compare the saved row with.
        row.emplace(db, "products", id);
        if (auto r = update_product_row(db, p); !r) return fail(r.error());
        return load_product(db, id);
      },
      [&](const Product& stored) {
        // When the snapshot reports no change, neither the product entry nor a quantity entry is
        // logged.
        if (row && row->unchanged()) return std::vector<audit_service::AuditRow>{};
        std::vector<audit_service::AuditRow> rows{
            {"products", id, "UPDATE", before ? product_audit_json(before->name, before->sku) : std::string(),
             product_audit_json(p.name, p.sku)}};
        // The stored quantities before and after are compared, so turning tracking off with 10 on
        // hand logs -10 whatever quantity the caller sent.
        if (before) add_quantity_change(rows, id, before->quantity_on_hand, stored.quantity_on_hand);
        return rows;
      });
}

// The first callback supplies the old values for the audit entry, empty if the product cannot be
// read; the second does the deletion and carries the refusal of a product in use.
Status delete_product(db::Database& db, std::int64_t id) {
  return audit_service::delete_audited(
      db, "products", id,
      [&] {
        auto before = load_product(db, id);
        return before ? product_audit_json(before->name, before->sku) : std::string();
      },
      [&] { return delete_product_if_unused(db, id); });
}

}  // namespace velquorn::product_service
