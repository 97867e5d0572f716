#pragma once
// Customer credits (credit memos): reading them for the credit lists, the credit memo and its
// e-mail.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/error.h"
#include "models/sales/customer_credit.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::credit_service {

// The credits of one customer, or of all customers without an id, newest first (date, then id);
// their lines are left empty. A row that does not read fails the whole list.
Result<std::vector<models::CustomerCredit>> load_customer_credits(
    db::Database& db, std::optional<std::int64_t> customer_id);

// One credit with its lines in line order; "credit {id} not found" when there is none.
Result<models::CustomerCredit> load_customer_credit_lines(db::Database& db, std::int64_t credit_id);

}  // namespace velquorn::credit_service
