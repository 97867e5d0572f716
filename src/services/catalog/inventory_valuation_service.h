#pragma once
// What the stock of the tracked products was worth at the end of a day, at each product's
// current cost, against the inventory account's balance in the books on that day; and the
// adjusting entry that brings the account to that value against Cost of Goods Sold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::inventory_valuation_service {

inline constexpr std::string_view kSourceType = "inventory_valuation";

struct InventoryValuationLine {
  std::int64_t product_id = 0;
  std::optional<std::string> sku;
  std::string name;
  double quantity = 0;   // units on hand at the end of the day
  double unit_cost = 0;  // the product's cost_price, 0 when none
  double value = 0;      // quantity x unit_cost, in cents
};

struct InventoryValuation {
  std::string as_of_date;
  std::vector<InventoryValuationLine> lines;  // by name, ASCII case folded
  double total_value = 0;
  std::string inventory_account;  // "1200 Inventory Asset"
  double ledger_balance = 0;      // the inventory account's debits minus credits through the day
  double difference = 0;          // total_value - ledger_balance: what a posting would add
  std::optional<std::string> last_valued_on;
  std::vector<std::string> warnings;
  std::optional<std::string> blocked;  // why the day cannot be posted
};

void to_json(json& j, const InventoryValuationLine& l);
void to_json(json& j, const InventoryValuation& v);

// Computes the valuation as of a "YYYY-MM-DD" day (anything else: Validation "Choose the date to
// value the inventory on."). A day's quantity is today's quantity less every stock change dated
// after it: sales, purchases and returns on their document's date, every other change on the
// UTC date it was recorded. Finding the inventory account makes a hidden one active again.
Result<InventoryValuation> compute_valuation(db::Database& db, std::string_view as_of);

// Posts the adjusting entry ("INV-" number, source "inventory_valuation") that moves the
// inventory account by the difference against Cost of Goods Sold, and answers its id; none when
// the difference is under half a cent. A blocked day is refused (BusinessRule, the blocked text).
// The figures cannot change between the computation and the posting.
Result<std::optional<std::int64_t>> post_valuation(db::Database& db, std::string_view as_of);

}  // namespace velquorn::inventory_valuation_service
