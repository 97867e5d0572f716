#include "services/sales/sales_order_service.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::sales_order_service {

Result<SalesOrder> load_sales_order(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto status = db::found_or(
      db::query_one(c, "SELECT status FROM sales_orders WHERE id = ?1",
                    [](const db::Statement& st) { return st.get_text(0); }, id),
      AppError::not_found(fmt::format("Sales order {} not found", id)));
  if (!status) return fail(status.error());
  SalesOrder order{id, std::move(*status), {}};
  auto st = c.prepare(
      "SELECT id, quantity, quantity_invoiced FROM sales_order_line_items WHERE sales_order_id = ?1 "
      "ORDER BY id");
  if (!st) return fail(st.error());
  st->bind_all(id);
  auto lines = models::rows::map_rows(*st, [](const db::Statement& s) -> Result<SalesOrderLine> {
    using namespace models::rows;
    SalesOrderLine l;
    VQ_READ(l.id, int64(s, 0));
    VQ_READ(l.quantity, amount(s, 1));
    VQ_READ(l.quantity_invoiced, amount(s, 2));
    return l;
  });
  if (!lines) return fail(lines.error());
  order.lines = std::move(*lines);
  return order;
}

std::string_view derive_sales_order_status(const SalesOrder& order) {
  if (order.status == "cancelled") return "cancelled";
  const bool all_invoiced = std::all_of(order.lines.begin(), order.lines.end(), [](const auto& l) {
    return std::max(0.0, l.quantity - l.quantity_invoiced) <= 0.0005;
  });
  if (all_invoiced) return "closed";
  const bool some = std::any_of(order.lines.begin(), order.lines.end(),
                                [](const auto& l) { return l.quantity_invoiced > 0; });
  return some ? "partially_invoiced" : "open";
}

Status set_sales_order_status(db::Database& db, std::int64_t id, std::string_view status) {
  auto c = db.lock();
  auto st = c.prepare("UPDATE sales_orders SET status = ?1, updated_at = datetime('now') WHERE id = ?2");
  if (!st) return fail(st.error());
  st->bind_all(status, id);
  return st->run();
}

}  // namespace velquorn::sales_order_service
