#pragma once
// A customer's account over a period, read from the books: the balance brought forward, every
// invoice, payment, returned check, credit, write-off and refund of the period with a running
// balance, how late the open invoices are at the end, and the credit still waiting to be used.
// Nothing here writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales/customer_statement.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::customer_statement_service {

using models::StatementLine;
using models::StatementAging;
using models::CustomerStatement;
using models::StatementCustomer;

// Dates are real "YYYY-MM-DD" days and the start is not after the end; the unknown customer is
// the customer lookup's NotFound.
Result<CustomerStatement> build_customer_statement(db::Database& db, std::int64_t customer_id,
                                                   std::string_view start_date,
                                                   std::string_view end_date);

// Every customer with activity in the period or a balance brought forward or left, ordered by name
// without regard to case. The first statement that fails fails the list.
Result<std::vector<StatementCustomer>> list_statement_customers(db::Database& db,
                                                                std::string_view start_date,
                                                                std::string_view end_date);

// Open invoices dated up to the day, by their current balance and how late they are that day.
Result<StatementAging> load_statement_aging(db::Database& db, std::int64_t customer_id,
                                            std::string_view as_of);

// Credit dated up to the day that is neither applied nor refunded yet (not rounded).
Result<double> load_unapplied_credits(db::Database& db, std::int64_t customer_id,
                                      std::string_view as_of);

// "Check 1042", "Cash", "Ref X-9"; none without a known method and a reference.
std::optional<std::string> payment_method_text(const std::optional<std::string>& method,
                                               const std::optional<std::string>& reference);

}  // namespace velquorn::customer_statement_service
