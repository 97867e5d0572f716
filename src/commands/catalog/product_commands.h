#pragma once
// The product commands: products, their stock and the inventory valuation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/catalog/product.h"
#include "models/catalog/stock_adjustment.h"
#include "services/catalog/inventory_valuation_service.h"

namespace velquorn {

void register_product_commands(app::CommandTable& table);

}  // namespace velquorn
