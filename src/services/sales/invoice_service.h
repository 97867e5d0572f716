#pragma once
// Invoices. For now this module holds an invoice's due date from the customer's payment terms.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/sales/customer.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::invoice_service {

// The due date of an invoice dated `invoice_date` ("YYYY-MM-DD"; anything else counts from
// today's local date): that date plus the customer's payment terms in days (30 when the customer
// has none; negative terms fall before the invoice date). A missing customer is load_customer's
// error.
Result<std::string> compute_due_date(db::Database& db, std::int64_t customer_id,
                                     std::string_view invoice_date);

}  // namespace velquorn::invoice_service
