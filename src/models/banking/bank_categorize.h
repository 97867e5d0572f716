#pragma once
// What the page sends to post a bank line as a new entry: to one category account or split over
// several, or as a transfer to another of the company's bank accounts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::models {

// One line of a split; register entries use it too. A negative share goes the other way (a card
// fee taken out of a deposit).
struct CategorySplit {
  std::int64_t account_id = 0;  // 0 counts as no account
  double amount = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::optional<std::string> memo;
};
void to_json(json& j, const CategorySplit& s);
// account_id and amount are required.
Status read_input(const json& j, CategorySplit& out);
void from_json(const json& j, CategorySplit& out);

struct CategorizeTransactionRequest {
  std::int64_t bank_transaction_id = 0;
  std::int64_t category_account_id = 0;  // 0: none chosen; ignored when there are splits
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> vendor_id;
  std::optional<std::string> payee;  // used only without a customer or vendor
  std::optional<std::string> memo;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::vector<CategorySplit> splits;
};
void to_json(json& j, const CategorizeTransactionRequest& r);
// bank_transaction_id is required; category_account_id defaults to 0 and splits to none.
Status read_input(const json& j, CategorizeTransactionRequest& out);
void from_json(const json& j, CategorizeTransactionRequest& out);

struct CategorizeTransferRequest {
  std::int64_t bank_transaction_id = 0;
  std::int64_t other_bank_account_id = 0;
  std::optional<std::string> memo;
};
void to_json(json& j, const CategorizeTransferRequest& r);
Status read_input(const json& j, CategorizeTransferRequest& out);
void from_json(const json& j, CategorizeTransferRequest& out);

}  // namespace velquorn::models
