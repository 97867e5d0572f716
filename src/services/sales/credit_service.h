#pragma once
// Credits: customer credit memos (issuing, reading, refunding, voiding) and vendor credits and
// prepayments (issuing, listing, refunding, applying to bills, voiding prepayments). Applying a
// customer credit to invoices is money-in's (received_payment_service); write-offs are
// write_off_service's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/ledger/journal_entry.h"
#include "models/purchases/vendor_credit.h"
#include "models/sales/customer_credit.h"

namespace velquorn::db {
class Connection;
class Database;
}

namespace velquorn::credit_service {

// The credits of one customer, or of all customers without an id, newest first (date, then id);
// their lines are left empty. A row that does not read fails the whole list.
Result<std::vector<models::CustomerCredit>> load_customer_credits(
    db::Database& db, std::optional<std::int64_t> customer_id);

// One credit with its lines in line order; "credit {id} not found" when there is none.
Result<models::CustomerCredit> load_customer_credit_lines(db::Database& db, std::int64_t credit_id);
// The lines of one credit in line order.
Result<std::vector<models::CustomerCreditLine>> load_customer_credit_line_rows(db::Database& db,
                                                                               std::int64_t credit_id);

// One line of a credit's entry, with no class or location.
models::JournalEntryLine new_journal_line(std::int64_t account_id, double debit, double credit,
                                          std::int32_t line_order, std::string description);

// Posts a customer credit's entry as a document's entry and keeps the entry's id on the credit,
// inside the caller's transaction on `c`. The credit's row is written first, so that the entry can
// name it.
Status post_customer_credit_entry(db::Database& db, db::Connection& c, std::int64_t credit_id,
                                  models::JournalEntry entry);

// Which table a credit number belongs to.
enum class CreditBook { Customer, Vendor };
// "{prefix}" and one more than the highest number after the prefix in use, 1001 when none is.
// Called inside the writing transaction, so two credits at once never take one number.
Result<std::string> next_credit_number(db::Connection& c, CreditBook book, std::string_view prefix);

// --- customer credits ---------------------------------------------------------------------

// Issues a credit memo, amount-only or itemised (tax per jurisdiction, restock), with its entry,
// in one transaction; a blank number takes the next "CC-" number. Returns the new id.
Result<std::int64_t> create_customer_credit(db::Database& db, models::CustomerCredit credit);
// Pays part or all of what is left on a credit back to the customer; the balance is checked
// inside the transaction that posts it.
Status refund_customer_credit_balance(db::Database& db, const models::CustomerCreditRefund& refund);
// Voids an unused credit memo: its entry reversed, restocked goods out again, its tax rows gone.
Status void_customer_credit_memo(db::Database& db, std::int64_t credit_id);
// Writes the credit memo's collected-tax rows again from its lines and the rates' jurisdictions
// as they are now; a void credit, a write-off or a tax-exempt customer's keeps none. Opens no
// transaction.
Status rebuild_customer_credit_sales_tax(db::Database& db, std::int64_t credit_id);

// --- vendor credits -----------------------------------------------------------------------

// Issues a vendor credit, plain or itemised (goods sent back leave stock); a blank number takes
// the next "VC-" number. Returns the new id.
Result<std::int64_t> create_vendor_credit(db::Database& db, models::VendorCredit credit);
// Records money paid to a vendor ahead of a bill as an open "PRE-" credit.
Result<std::int64_t> record_prepayment(db::Database& db, models::VendorPrepayment prepayment);
// Voids an unused prepayment by reversing its entry; a void one stays as it is.
Status void_prepayment_credit(db::Database& db, std::int64_t credit_id);
// Every vendor's credits, or one vendor's, newest first, with their lines.
Result<std::vector<models::VendorCredit>> list_vendor_credit_rows(db::Database& db,
                                                                  std::optional<std::int64_t> vendor_id);
// The vendor paid part of a credit back into a bank account (1010 without one).
Status refund_vendor_credit_balance(db::Database& db, std::int64_t credit_id, double amount,
                                    std::string_view refund_date,
                                    std::optional<std::int64_t> bank_account_id);
// Applies part of a credit to one of the same vendor's open bills, in one transaction.
Status apply_vendor_credit_to_bill(db::Database& db, std::int64_t credit_id, std::int64_t bill_id,
                                   double amount);

}  // namespace velquorn::credit_service
