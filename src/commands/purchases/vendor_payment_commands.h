#pragma once
// Payments to vendors: one payment on one bill, Pay Bills, removing payments, the bills still to
// pay with their discount offers, and the vendor payments read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/purchases/bill.h"
#include "models/sales/payments.h"

namespace velquorn {

void register_vendor_payment_commands(app::CommandTable& table);

namespace vendor_payment_commands {

Result<json> delete_bill_payment(db::Database& db, std::int64_t payment_id);
Result<json> delete_vendor_payment(db::Database& db, std::int64_t id);
Result<std::vector<models::VendorPayment>> get_vendor_payments(db::Database& db,
                                                               std::optional<std::int64_t> vendor_id,
                                                               std::optional<std::int64_t> limit);

}  // namespace vendor_payment_commands
}  // namespace velquorn
