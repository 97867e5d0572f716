#pragma once
// The customer commands: customers and their list with balances, payment terms, contacts, and
// merging a duplicate customer into another.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales/customer.h"
#include "models/sales/customer_contact.h"
#include "services/sales/customer_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_customer_commands(app::CommandTable& table);

namespace customer_commands {

Result<models::Customer> create_customer(db::Database& db, models::Customer customer);
Result<models::Customer> update_customer(db::Database& db, models::Customer customer);
Result<models::Customer> get_customer(db::Database& db, std::int64_t id);
Result<std::vector<models::CustomerListRow>> get_customers(db::Database& db,
                                                           customer_service::CustomerFilter filter);
Status delete_customer(db::Database& db, std::int64_t id);
Status set_customer_payment_terms(db::Database& db, std::int64_t customer_id, std::int32_t terms);

Result<std::vector<models::CustomerContact>> get_customer_contacts(db::Database& db,
                                                                   std::int64_t customer_id);
Result<std::int64_t> create_customer_contact(db::Database& db, models::CustomerContact contact);
Status update_customer_contact(db::Database& db, models::CustomerContact contact);
Status delete_customer_contact(db::Database& db, std::int64_t id);

// [[table, count], ...] in merge order, for the tables where the customer has rows.
Result<std::vector<models::CustomerMergeCount>> preview_customer_merge(db::Database& db,
                                                                      std::int64_t loser_id);
Status merge_customers(db::Database& db, std::int64_t survivor_id, std::int64_t loser_id);

}  // namespace customer_commands
}  // namespace velquorn
