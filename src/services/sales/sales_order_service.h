#pragma once
// Sales orders, as far as invoicing needs them: an order read with its lines, and its status
// derived from how much of it has been invoiced.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::sales_order_service {

struct SalesOrderLine {
  std::int64_t id = 0;
  double quantity = 0;
  double quantity_invoiced = 0;
};

struct SalesOrder {
  std::int64_t id = 0;
  std::string status;  // open, partially_invoiced, closed, cancelled
  std::vector<SalesOrderLine> lines;
};

// The order with its lines; a missing order is NotFound "Sales order {id} not found".
Result<SalesOrder> load_sales_order(db::Database& db, std::int64_t id);

// Cancelled stays cancelled; nothing left to invoice is closed (an order without lines too);
// something invoiced is partially_invoiced; otherwise open.
std::string_view derive_sales_order_status(const SalesOrder& order);

Status set_sales_order_status(db::Database& db, std::int64_t id, std::string_view status);

}  // namespace velquorn::sales_order_service
