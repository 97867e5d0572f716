#pragma once
// Bills: reading, checking, numbering, recording (row, lines, entry and stock in one
// transaction), changing, deleting and listing them, the stock a bill asks for, and the
// early-payment discount its vendor's terms offer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/ledger/recurring_templates.h"
#include "models/purchases/bill.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bill_service {

using models::Bill;

// The bill with its vendor's name, its order's number and its lines in line order. Any failure
// reading the row is NotFound "Bill {id} not found"; a failure reading the lines is its error.
Result<Bill> load_bill(db::Database& db, std::int64_t id);
// Which rule a bill's check holds it to. A bill entered here is written unpaid and posts its
// entry at once. A bill kept as history (brought in from another program's books, paid in full or
// not) is stored as given, with no entry, which posts when money first moves against it
// (ensure_bill_entry), so both its dates must be days the books take already now.
enum class BillRule { entered, history };
// The field check of a bill: its number, dates, amounts not below zero and within what the books
// hold, and its lines. Refused with the validation kind, except the bare "Bill must have at least
// one line item" the page has always shown.
Status check_bill(const Bill& bill, BillRule rule = BillRule::entered);
// "BILL-" and one more than the highest number in use, at least four digits.
Result<std::string> generate_bill_number(db::Database& db);
// Fills a blank currency with the company's and sets the rate on file for the bill date
// (1.0 in the company currency); a caller's rate is always replaced.
Status resolve_bill_currency(db::Database& db, Bill& bill);
// Subtotal from the lines, total with the tax, nothing paid and the whole total owed, each to
// cents; a void bill stays void and anything else starts unpaid. What a caller sent for them
// is not trusted.
void compute_bill_amounts(Bill& bill);
// Every new bill comes in through one of these two, so none skips the check or its audit row
// ("bills", INSERT, its number and stored total), written in the same transaction (the caller's
// when one is open).
//
// Checks the bill as sent and with its amounts figured from its lines, settles the currency,
// then writes the bill, posts its entry (unless void or zero) and moves its stock. Answers the
// new id.
Result<std::int64_t> create_bill(db::Database& db, Bill bill);
// A bill kept as history (BillRule::history): numbered when it has no number, checked, its
// currency settled, and written with its status and amounts as given and no entry or stock move.
Result<std::int64_t> create_bill_history(db::Database& db, Bill bill);
// Posts the entry of a bill that has none (one brought in as history, stored without it) and is
// neither void nor empty: run before money moves against it, so payables never go short by it.
Status ensure_bill_entry(db::Database& db, std::int64_t bill_id);
Status set_bill_journal_entry(db::Database& db, std::int64_t bill_id, std::int64_t entry_id);
Status clear_bill_journal_entry(db::Database& db, std::int64_t bill_id);
// Status void with nothing paid or owed.
Status mark_bill_void(db::Database& db, std::int64_t bill_id);
// Brings the stock logged under the bill to what it asks for now: its product lines, or nothing
// for a void bill and a bill made from a purchase order.
Status sync_bill_stock(db::Database& db, std::int64_t bill_id);

// Checks the edited bill and rewrites the stored one from it (never its number, paid amount or
// entry link), keeps, reverses or replaces its entry, brings its stock in line and recomputes what
// is paid and owed. A void bill is not edited, and no edit makes a bill void or open again:
// voiding has its own command. Audited as UPDATE with the status and total before and as sent.
Status update_bill(db::Database& db, Bill bill);
// Deletes a bill that never reached the books and has no payments, audited as DELETE.
Status delete_bill(db::Database& db, std::int64_t id);
using models::GeneratedBill;
// Turns a recurring template into a bill dated its next run, and moves the template on.
Result<GeneratedBill> create_bill_from_recurring(db::Database& db,
                                                 const models::RecurringBill& recurring);

// Every bill matching the filter, newest bill date first (ties: higher id first).
Result<std::vector<models::BillSummary>> query_bills(db::Database& db,
                                                     const models::BillFilter& filter);

using models::DiscountTerms;
// The offer those terms make on `today` ("YYYY-MM-DD"), or none; Validation "Bill date is not a
// date" for a bill date that does not read.
Result<std::optional<models::BillDiscountOffer>> discount_offer_for(const DiscountTerms& terms,
                                                                    std::string_view today);
// The early-payment discount the vendor's terms allow on the bill, or none.
Result<std::optional<models::BillDiscountOffer>> compute_bill_discount_offer(db::Database& db,
                                                                             std::int64_t bill_id);

}  // namespace velquorn::bill_service
