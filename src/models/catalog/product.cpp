/*
 * Defines the product records and maps statement rows to Product.
 */
#include "models/catalog/product.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Product)
VQ_RECORD_DEFINE(ProductFilter)

Result<Product> map_product_row(const db::Statement& st) { return map_row<Product>(st); }

// Column positions belong to one statement; another needs its own ProductColumns.
Result<Product> map_product_row(const db::Statement& st, ProductColumns& columns) {
  return record::map_row<Product>(st, &columns);
}

}  // namespace velquorn::models
