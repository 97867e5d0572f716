#pragma once
// An opening invoice: what a customer still owed when the books started here, entered as an open
// invoice on the OPENING-BALANCE service item, whose income goes to Opening Balance Equity (3900).
#include <cstdint>

#include "common/error.h"
#include "services/ledger/opening_balance_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::opening_invoice_service {

// The invoice (sent, in the home currency, due on the date given or the customer's terms) with
// its service item made or put back to 3900, inactive and untaxed, in one transaction. Returns
// the invoice's id.
Result<std::int64_t> create_opening_invoice(db::Database& db,
                                            const opening_balance_service::OpeningInvoice& request);

}  // namespace velquorn::opening_invoice_service
