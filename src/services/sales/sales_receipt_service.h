#pragma once
// Cash sales: a receipt records money taken on the spot (one income account or itemised lines
// with sales tax per jurisdiction and stock), posts one entry debiting Undeposited Funds or a
// bank, and is never edited afterwards: only a deposit may take it and a void may cancel it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/sales/money_in.h"
#include "models/sales/payments.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::sales_receipt_service {

// Validates, recomputes the lines, tax and total from the lines themselves (never the caller's
// figures), then numbers, posts and saves the receipt with its tax rows and stock moves in one
// transaction together with its audit row. Answers the receipt as stored.
Result<models::SalesReceipt> record_sales_receipt(db::Database& db, models::SalesReceipt receipt);

// The next free "SR-" number (from SR-1000; voided receipts keep theirs).
Result<std::string> generate_sales_receipt_number(db::Database& db);

// One receipt with its lines; "sales receipt {id} not found".
Result<models::SalesReceipt> load_sales_receipt(db::Database& db, std::int64_t id);

// Writes the receipt's collected-tax rows again from its lines and the rates' jurisdictions as
// they are now; a void receipt, or a tax-exempt customer's, keeps none. Opens no transaction.
Status rebuild_receipt_sales_tax(db::Database& db, std::int64_t id);

// Reverses the receipt's entry, puts its products back in stock, drops its tax rows and stamps
// it void, in one transaction with its audit row. A receipt already void is left as it is; one
// held by a deposit is refused until the deposit is deleted.
Status run_sales_receipt_void(db::Database& db, std::int64_t id);

// Newest first, without lines; a page of them when the filter asks for one.
Result<std::vector<models::SalesReceipt>> query_sales_receipts(
    db::Database& db, const models::SalesReceiptFilter& filter);

}  // namespace velquorn::sales_receipt_service
