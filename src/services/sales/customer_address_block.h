#pragma once
// What the printed statements of a customer share: the printable name and billing address of a
// customer, and the row a batch of statement e-mails answers for each customer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales/customer_statement.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::giving {

using models::StatementEmailResult;

struct CustomerAddressBlock {
  std::string name;
  // As stored; none when absent or blank.
  std::optional<std::string> email;
  // Street lines and the place line, each only when not empty (at most three).
  std::vector<std::string> address_lines;
};

// The trimmed company name, else the first and last names; the customer lookup's NotFound for an
// unknown id.
Result<CustomerAddressBlock> load_customer_address_block(db::Database& db, std::int64_t customer_id);

}  // namespace velquorn::giving
