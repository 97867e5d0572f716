#pragma once
// Money paid to vendors: a payment on one bill (with its early-payment discount and exchange
// difference), voiding a bill (its entry reversed, its payments refunded, its vendor credits
// released, its stock put back), Pay Bills (one "BP-" payment per vendor with its check number),
// a bill's paid amount and status recomputed from what settled it, removing payments, the bills
// still to pay, and reading vendor payments back.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/purchases/bill.h"
#include "models/sales/payments.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::vendor_payment_service {

// --- one payment on one bill ----------------------------------------------------------------

// The field check of a payment on a bill: an amount above zero and within what the books hold; a
// discount within it (refused with the validation kind). Its date is checked as it is read.
Status check_bill_payment(const models::BillPayment& payment);
// The page's payment on a bill: the field check (an amount above zero and within what the books
// hold; a discount within it; refused with the validation kind), then
// record_payment_on_bill, audited as "bill_payments" INSERT with its amount and bill.
Result<std::int64_t> record_bill_payment(db::Database& db, const models::BillPayment& payment);
// remove_bill_payment, audited as DELETE with the payment as it stood.
Status delete_bill_payment(db::Database& db, std::int64_t payment_id);
// Checks against the bill, then in one transaction the row, the bill's balance and the entry.
Result<std::int64_t> record_payment_on_bill(db::Database& db, const models::BillPayment& payment);
// The inner step of recording, inside the open transaction; answers the new id.
Result<std::int64_t> apply_bill_payment(db::Database& db, const models::BillPayment& payment,
                                        const models::Bill& bill);
// The Pay Bills payment a bill payment belongs to: its id and "check #{n}" or its number.
Result<std::optional<std::pair<std::int64_t, std::string>>> find_parent_vendor_payment(
    db::Database& db, std::int64_t bill_payment_id);
// One bill_payments row; NotFound "Bill payment {id} not found" when there is none.
Result<models::BillPayment> load_bill_payment(db::Database& db, std::int64_t id);
// Removes a single payment and its entry, then recomputes the bill.
Status remove_bill_payment(db::Database& db, std::int64_t payment_id);
// The bill's payment rows, voided and voiding ones included: newest date first, then higher id.
Result<std::vector<models::BillPayment>> list_bill_payments_for_bill(db::Database& db,
                                                                     std::int64_t bill_id);
// Paid amount, balance and status from the payment rows and the vendor credits applied.
Status refresh_bill_payment_status(db::Database& db, std::int64_t bill_id);

// --- voiding a bill ---------------------------------------------------------------------------

// Voids the bill in one transaction; a void bill is left as it is.
Status run_bill_void(db::Database& db, std::int64_t bill_id);
// run_bill_void, audited as an UPDATE of the bill with the amount it refunded (none for a bill
// already void).
Status void_bill(db::Database& db, std::int64_t bill_id);

// --- Pay Bills -------------------------------------------------------------------------------

// One vendor payment per vendor of the request, in one transaction; answers them read back.
Result<std::vector<models::VendorPayment>> process_pay_bills(db::Database& db,
                                                             const models::PayBills& request);
// process_pay_bills, each vendor payment made audited as "vendor_payments" INSERT with the
// payment as read back.
Result<std::vector<models::VendorPayment>> pay_bills(db::Database& db, const models::PayBills& request);
// Removes a Pay Bills payment with its bill rows and entry, and recomputes its bills.
Status remove_vendor_payment(db::Database& db, std::int64_t vendor_payment_id);
// remove_vendor_payment, audited as DELETE with the payment as it stood.
Status delete_vendor_payment(db::Database& db, std::int64_t vendor_payment_id);

// --- printing -------------------------------------------------------------------------------

// Stamps printed_at with the current time on each payment, in one transaction (the caller's when
// one is open): either every payment is marked or none. An id without a row changes nothing.
Status mark_vendor_payments_printed(db::Database& db, const std::vector<std::int64_t>& ids);

// --- reading ----------------------------------------------------------------------------------

// NotFound "Bill payment {id} not found" for a missing payment (or vendor).
Result<models::VendorPayment> load_vendor_payment(db::Database& db, std::int64_t id);
// Newest first, at most `limit` (at least 1), each with its lines.
Result<std::vector<models::VendorPayment>> list_vendor_payment_rows(db::Database& db,
                                                                    std::optional<std::int64_t> vendor_id,
                                                                    std::int64_t limit);
// Open bills with a balance, by due date, vendor name and id, with their discount offers.
Result<std::vector<models::PayableBill>> list_bills_to_pay(db::Database& db,
                                                           std::optional<std::int64_t> vendor_id);

}  // namespace velquorn::vendor_payment_service
