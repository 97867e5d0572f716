#pragma once
// Checks the bank returned unpaid: the money comes back out of the bank, the invoices the check
// paid are owed again, the credit it left on account is cancelled, the bank's fee is booked and
// the customer may be billed a fee; and undoing a return entered in error.
#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "models/sales/money_in.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::returned_check_service {

// Validates and records the return in one transaction; the "already returned" tests are read
// inside it, so two returns of one check cannot both pass. Writes the audit row.
Result<models::ReturnCheckResult> process_returned_check(db::Database& db,
                                                         const models::ReturnCheck& request);

// Undoes a return ("received_payment", or any other word for a single invoice payment).
Status reverse_returned_check(db::Database& db, std::string_view source_type, std::int64_t source_id);

}  // namespace velquorn::returned_check_service
