#pragma once
// Payments to vendors: one payment on one bill, Pay Bills, removing payments, the bills still to
// pay with their discount offers, and the vendor payments read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/purchases/bill.h"
#include "models/sales/payments.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_vendor_payment_commands(app::CommandTable& table);

namespace vendor_payment_commands {

Result<std::int64_t> record_bill_payment(db::Database& db, models::BillPayment payment);
Result<std::vector<models::BillPayment>> get_bill_payments(db::Database& db, std::int64_t bill_id);
Result<std::optional<models::BillDiscountOffer>> get_bill_discount_offer(db::Database& db, std::int64_t bill_id);
Result<json> delete_bill_payment(db::Database& db, std::int64_t payment_id);
Result<std::vector<models::VendorPayment>> pay_bills(db::Database& db, models::PayBills request);
Result<json> delete_vendor_payment(db::Database& db, std::int64_t id);
Result<models::VendorPayment> get_vendor_payment(db::Database& db, std::int64_t id);
Result<std::vector<models::VendorPayment>> get_vendor_payments(db::Database& db,
                                                               std::optional<std::int64_t> vendor_id,
                                                               std::optional<std::int64_t> limit);
Result<std::vector<models::PayableBill>> get_bills_to_pay(db::Database& db,
                                                          std::optional<std::int64_t> vendor_id);
// The payments' checks into one PDF at `file_path`, then the payments marked printed; a refusal
// or a failed write leaves no file and no mark.
Status save_vendor_checks_pdf(db::Database& db, std::vector<std::int64_t> ids, std::string file_path);

}  // namespace vendor_payment_commands
}  // namespace velquorn
