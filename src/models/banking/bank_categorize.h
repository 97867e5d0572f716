#pragma once
// What the page sends to post a bank line as a new entry: to one category account or split over
// several, or as a transfer to another of the company's bank accounts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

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
// account_id and amount are required.
VQ_RECORD(CategorySplit, no_rows,
          VQ_REQ(account_id), VQ_REQ(amount), VQ_OPT(class_id), VQ_OPT(location_id), VQ_OPT(memo));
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
// bank_transaction_id is required; category_account_id defaults to 0 and splits to none.
VQ_RECORD(CategorizeTransactionRequest, no_rows,
          VQ_REQ(bank_transaction_id), VQ_DEF(category_account_id, std::int64_t{0}),
          VQ_OPT(customer_id), VQ_OPT(vendor_id), VQ_OPT(payee), VQ_OPT(memo), VQ_OPT(class_id),
          VQ_OPT(location_id), VQ_DEF(splits, empty));
struct CategorizeTransferRequest {
  std::int64_t bank_transaction_id = 0;
  std::int64_t other_bank_account_id = 0;
  std::optional<std::string> memo;
};
VQ_RECORD(CategorizeTransferRequest, no_rows,
          VQ_REQ(bank_transaction_id), VQ_REQ(other_bank_account_id), VQ_OPT(memo));
}  // namespace velquorn::models
