#pragma once
// Money waiting in Undeposited Funds and the bank deposits that take it to a bank: the waiting
// list, making a deposit with the fees the bank kept back, reading and listing deposits, and
// deleting one so that its receipts wait again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/sales/money_in.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::deposit_service {

// The text when it holds more than white space, unchanged; else none.
std::optional<std::string> keep_non_blank(const std::optional<std::string>& text);

// Every receipt waiting in Undeposited Funds, by date then id.
Result<std::vector<models::UndepositedItem>> query_undeposited_items(db::Database& db);

// Validates and records a deposit with its entry, items and fees in one transaction. Whether
// each item still waits is read inside that transaction, so one receipt can only ever be taken
// by one deposit. Writes the audit row with the deposit.
Result<models::Deposit> record_deposit(db::Database& db, const models::NewDeposit& deposit);

// One deposit with its items and fees; "deposit {id} not found".
Result<models::Deposit> load_deposit(db::Database& db, std::int64_t id);
// Newest first without items or fees; a limit below 1 counts as 1.
Result<std::vector<models::Deposit>> query_deposits(db::Database& db, std::int64_t limit);

// Reverses the deposit's entry, releases its receipts and deletes it; refused while a check in
// it stands returned or its entry is in a finalized reconciliation. Writes the audit row.
Status remove_deposit(db::Database& db, std::int64_t id);

}  // namespace velquorn::deposit_service
