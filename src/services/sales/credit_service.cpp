#include "services/sales/credit_service.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "models/row_read.h"

namespace velquorn::credit_service {

Result<std::vector<models::CustomerCredit>> load_customer_credits(
    db::Database& db, std::optional<std::int64_t> customer_id) {
  static constexpr std::string_view kOrder = " ORDER BY cc.credit_date DESC, cc.id DESC";
  auto c = db.lock();
  auto st = customer_id
                ? c.prepare(fmt::format("{} WHERE cc.customer_id = ?1{}", VQ_CUSTOMER_CREDIT_SELECT, kOrder))
                : c.prepare(fmt::format("{}{}", VQ_CUSTOMER_CREDIT_SELECT, kOrder));
  if (!st) return fail(st.error());
  if (customer_id) st->bind_all(*customer_id);
  return db::read_all(*st, models::map_customer_credit_row);
}

Result<models::CustomerCredit> load_customer_credit_lines(db::Database& db, std::int64_t credit_id) {
  auto credits = load_customer_credits(db, std::nullopt);
  if (!credits) return fail(std::move(credits.error()));
  auto found = std::find_if(credits->begin(), credits->end(),
                            [&](const models::CustomerCredit& c) { return c.id == credit_id; });
  if (found == credits->end())
    return fail(AppError::not_found(fmt::format("credit {} not found", credit_id)));
  models::CustomerCredit credit = std::move(*found);
  auto lines = load_customer_credit_line_rows(db, credit_id);
  if (!lines) return fail(std::move(lines.error()));
  credit.lines = std::move(*lines);
  return credit;
}

Result<std::vector<models::CustomerCreditLine>> load_customer_credit_line_rows(db::Database& db,
                                                                               std::int64_t credit_id) {
  auto c = db.lock();
  auto st = c.prepare(fmt::format(
      "SELECT {} FROM customer_credit_lines WHERE credit_id = ?1 ORDER BY line_order, id",
      models::kCustomerCreditLineColumns));
  if (!st) return fail(st.error());
  st->bind_all(credit_id);
  return db::read_all(*st, models::map_customer_credit_line_row);
}

}  // namespace velquorn::credit_service
