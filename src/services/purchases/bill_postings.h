#pragma once
// The entries bills post: the bill itself, a payment made on one bill, the refunds of a voided
// bill's payments and the entry of a Pay Bills payment to one vendor. Each is shaped here and
// written by the posting core. A bill's amounts are in its currency and post in the home
// currency at its rate; the payable side of a bill is the sum of its converted lines, so a
// converted entry always balances.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/ledger/journal_entry.h"
#include "models/purchases/bill.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bill_postings {

// The bill's entry, unnumbered (post it as a document entry): each line of half a cent or more
// debited to its account, the difference between the total and the lines (tax, charges) to the
// first line's account, accounts payable credited. Reads the chart; writes nothing.
Result<models::JournalEntry> build_bill_entry_lines(db::Database& db, const models::Bill& bill);
// Builds and posts the bill's entry; answers its id.
Result<std::int64_t> post_bill_entry(db::Database& db, const models::Bill& bill);

// The entry of one payment on one bill (source "bill_payment", the payment's id): payables
// debited with the amount and discount at the bill's rate, the bank credited at the rate of the
// payment date, the discount to purchase discounts and the difference to exchange gain or loss.
Result<std::int64_t> post_bill_payment_entry(db::Database& db, const models::Bill& bill,
                                             std::int64_t payment_id,
                                             const models::BillPayment& payment);

// A voided bill's payment given back, dated `date` (source "refund", the bill's id): the bank
// debited and payables credited with the amount at the bill's rate. With `with_discount` (a share
// of a Pay Bills payment) the discount goes back to purchase discounts too. Nothing is posted for
// nothing; answers the entry's id when one was posted.
Result<std::optional<std::int64_t>> post_bill_refund_entry(db::Database& db,
                                                           const models::Bill& bill,
                                                           const models::BillPayment& payment,
                                                           std::string_view date,
                                                           bool with_discount);

// One Pay Bills payment to a vendor (source "vendor_payment", the payment's id, and the vendor):
// payables debited with paid plus discounts, the paying account credited with paid, purchase
// discounts with the discounts. Dated in an open period ("a new journal entry").
Result<std::int64_t> post_vendor_payment_entry(db::Database& db, std::int64_t payment_id,
                                               std::int64_t vendor_id, std::string_view date,
                                               std::string_view description,
                                               std::int64_t payable_account,
                                               std::int64_t paying_account, double paid,
                                               double discounts,
                                               std::string_view discount_description);

// The purchase-discount account: 5100, else cost of goods sold (5000).
Result<std::int64_t> purchase_discount_account(db::Database& db);

}  // namespace velquorn::bill_postings
