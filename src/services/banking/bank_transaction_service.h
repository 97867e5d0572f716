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

// The argument of the listing. Every field may be left out; a present one adds its condition as
// given (nothing is trimmed, an empty text still counts).
struct BankTransactionFilter {
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> date_from;  // inclusive, compared as text
  std::optional<std::string> date_to;    // inclusive, compared as text
  std::optional<std::string> reconciliation_status;  // compared with the stored text exactly
  std::optional<double> min_amount;                  // on the signed amount
  std::optional<double> max_amount;
  std::optional<std::string> amount_sign;     // "positive" or "negative"; other words add nothing
  std::optional<std::string> search;          // in description, payee or memo; LIKE wildcards act
  std::optional<std::string> sort_direction;  // "asc": oldest first; anything else newest first
  std::optional<std::int32_t> page;           // from 1
  std::optional<std::int32_t> per_page;       // 100 when absent; negative: every line
};
Status read_input(const json& j, BankTransactionFilter& out);
void from_json(const json& j, BankTransactionFilter& out);

inline constexpr std::int32_t kDefaultPerPage = 100;

// The lines the filter selects, by transaction date and then id, both in the chosen direction.
// A row that cannot be read fails the whole listing with its database error.
Result<std::vector<BankTransaction>> query_bank_transactions(db::Database& db,
                                                             const BankTransactionFilter& filter);

// Every line the filter selects, whatever its page: how many, and the sums of the money in and
// of the money out (a positive number), each rounded to cents. The filter's sort and paging
// fields are not read.
struct BankTransactionTotals {
  std::int64_t line_count = 0;
  double money_in = 0;
  double money_out = 0;
};
void to_json(json& j, const BankTransactionTotals& t);
Result<BankTransactionTotals> total_bank_transactions(db::Database& db,
                                                      const BankTransactionFilter& filter);

// One line; NotFound "Bank transaction {id} not found" when there is none, the database error
// when it cannot be read.
Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id);

}  // namespace velquorn::bank_transaction_service
