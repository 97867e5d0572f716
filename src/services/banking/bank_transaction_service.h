#pragma once
// Reading bank lines: one line by id, the filtered, sorted and paged listing of the review
// screens, and the count and sums of everything a filter selects, for their pagers. None writes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_transaction.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_transaction_service {

using models::BankTransaction;

using models::BankTransactionFilter;

inline constexpr std::int32_t kDefaultPerPage = 100;

// The lines the filter selects, by transaction date and then id, both in the chosen direction.
// A row that cannot be read fails the whole listing with its database error.
Result<std::vector<BankTransaction>> query_bank_transactions(db::Database& db,
                                                             const BankTransactionFilter& filter);

// Every line the filter selects, whatever its page: how many, and the sums of the money in and
// of the money out (a positive number), each rounded to cents. The filter's sort and paging
// fields are not read.
using models::BankTransactionTotals;
Result<BankTransactionTotals> total_bank_transactions(db::Database& db,
                                                      const BankTransactionFilter& filter);

// One line; NotFound "Bank transaction {id} not found" when there is none, the database error
// when it cannot be read.
Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id);

}  // namespace velquorn::bank_transaction_service
