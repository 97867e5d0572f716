#pragma once
// What the stock of the tracked products was worth at the end of a day, line by line, against
// the inventory account's balance in the books.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct InventoryValuationLine {
  std::int64_t product_id = 0;
  std::optional<std::string> sku;
  std::string name;
  double quantity = 0;   // units on hand at the end of the day
  double unit_cost = 0;  // the product's cost_price, 0 when none
  double value = 0;      // quantity x unit_cost, in cents
};
VQ_REPLY(InventoryValuationLine, no_rows,
         VQ_OUT(product_id), VQ_OUT(sku), VQ_OUT(name), VQ_OUT(quantity), VQ_OUT(unit_cost),
         VQ_OUT(value));

struct InventoryValuation {
  Date as_of_date;
  std::vector<InventoryValuationLine> lines;  // by name, ASCII case folded
  double total_value = 0;
  std::string inventory_account;  // "1200 Inventory Asset"
  double ledger_balance = 0;      // the inventory account's debits minus credits through the day
  double difference = 0;          // total_value - ledger_balance: what a posting would add
  std::optional<Date> last_valued_on;
  std::vector<std::string> warnings;
  std::optional<std::string> blocked;  // why the day cannot be posted
};
VQ_REPLY(InventoryValuation, no_rows,
         VQ_OUT(as_of_date), VQ_OUT(lines), VQ_OUT(total_value), VQ_OUT(inventory_account),
         VQ_OUT(ledger_balance), VQ_OUT(difference), VQ_OUT(last_valued_on), VQ_OUT(warnings),
         VQ_OUT(blocked));

}  // namespace velquorn::models
