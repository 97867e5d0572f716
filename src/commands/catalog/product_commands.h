#pragma once
// The product commands: products, their stock and the inventory valuation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/catalog/product.h"
#include "models/catalog/stock_adjustment.h"
#include "services/catalog/inventory_valuation_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_product_commands(app::CommandTable& table);

namespace product_commands {

Result<models::Product> create_product(db::Database& db, models::Product product);
Result<models::Product> update_product(db::Database& db, models::Product product);
Result<models::Product> get_product(db::Database& db, std::int64_t id);
Result<std::vector<models::Product>> get_products(db::Database& db, models::ProductFilter filter);
Status delete_product(db::Database& db, std::int64_t id);

Result<models::Product> adjust_stock(db::Database& db, std::int64_t product_id,
                                     double quantity_change, std::string adjustment_type,
                                     std::optional<std::string> notes);
Result<std::vector<models::StockAdjustment>> get_stock_history(db::Database& db,
                                                               std::int64_t product_id);

Result<inventory_valuation_service::InventoryValuation> get_inventory_valuation(db::Database& db,
                                                                               std::string as_of_date);
Result<std::optional<std::int64_t>> post_inventory_valuation(db::Database& db,
                                                             std::string as_of_date);

}  // namespace product_commands
}  // namespace velquorn
