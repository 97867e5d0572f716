#pragma once
// An opening bill: what the company still owed a vendor when the books started here, entered as
// an unpaid bill whose one line is on Opening Balance Equity (3900).
#include <cstdint>

#include "common/error.h"
#include "services/ledger/opening_balance_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::opening_bill_service {

// The bill (unpaid, in the home currency, numbered as given or the next bill number, due on the
// date given or its own date). Returns the bill's id.
Result<std::int64_t> create_opening_bill(db::Database& db,
                                         const opening_balance_service::OpeningBill& request);

}  // namespace velquorn::opening_bill_service
