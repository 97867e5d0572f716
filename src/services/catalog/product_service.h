#pragma once
// Products: reading, checking, storing and listing them. Every quantity a product carries is the
// sum of its stock history, so storing a product with a quantity goes through the stock writer
// and leaves the matching history row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/catalog/product.h"

namespace velquorn::product_service {

using models::Product;
using models::ProductFilter;

inline constexpr std::size_t kMaxSkuLength = 50;

// One product; any failure, a missing row included, is NotFound "Product {id} not found".
Result<Product> load_product(db::Database& db, std::int64_t id);

// The input check of create and update, stopping at the first failure (Validation): a blank
// name, a negative unit or cost price, an SKU over 50 characters. Nothing else is tested.
Status validate_product_input(const Product& product);

// The SKU as stored: none for an absent or blank one, since the column is unique and two products
// without an SKU must not collide; any other text as received.
std::optional<std::string> stored_sku(const std::optional<std::string>& sku);

// Inserts the product (SKU through stored_sku) and answers the new id. A tracked product's
// quantity_on_hand is not written directly: the row starts at 0 and a non-zero quantity is
// recorded as its opening stock adjustment, in the same transaction (or the caller's).
// A used SKU is the database's unique-constraint error.
Result<std::int64_t> insert_product(db::Database& db, const Product& product);

// The product whose SKU is exactly `sku`; none when there is no such row, and none as well when
// the look-up itself fails (callers go on to their own, stricter searches).
std::optional<std::int64_t> find_product_by_sku(db::Database& db, std::string_view sku);

// Changes every field of the stored product but its quantity, which moves through a stock
// adjustment when it differs from the stored one. Turning tracking off first takes the stock to
// 0 through an adjustment, so an untracked product holds no stock. One transaction (or the
// caller's). Without id: Validation "Product ID required". An id on no row changes nothing.
Status update_product_row(db::Database& db, const Product& product);

// Deletes a product that no document line and no stock adjustment refers to; otherwise Validation
// "Cannot delete product with existing history. Deactivate it instead.". An id on no row is no
// error.
Status delete_product_if_unused(db::Database& db, std::int64_t id);

// The product list, by name in natural order, filtered and paged as the filter says.
Result<std::vector<Product>> query_products(db::Database& db, const ProductFilter& filter);

// The audit values of a product: {"name": ..., "sku": ... or null}.
std::string product_audit_json(std::string_view name, const std::optional<std::string>& sku);

// The commands' whole operations (shared with the host's remote operations of the same names):
// check, store, audit entry (its failure ignored), and the product read back.
Result<Product> create_product(db::Database& db, Product product);
Result<Product> update_product(db::Database& db, Product product);
Status delete_product(db::Database& db, std::int64_t id);

}  // namespace velquorn::product_service
