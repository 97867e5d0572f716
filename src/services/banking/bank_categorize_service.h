#pragma once
// Posting a bank line as a new journal entry: to one category account, split over several, or
// as a transfer to another of the company's bank accounts. The entry is numbered "BC-", carries
// the line as its source, and the line ends matched to it and reconciled, in one transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/banking/bank_categorize.h"
#include "models/ledger/recurring_templates.h"

namespace velquorn::bank_categorize_service {

using models::CategorizeTransactionRequest;
using models::CategorizeTransferRequest;
using models::CategorySplit;
using models::JournalEntryLine;

// A bank line with the ledger account of its bank account.
struct BankLineContext {
  std::int64_t bank_account_id = 0;
  std::int64_t ledger_account_id = 0;
  std::string transaction_date;
  std::string description;
  double amount = 0;  // positive is money in
  std::string reconciliation_status;
};

// Any failure, a line whose bank account row is missing included: NotFound
// "bank transaction {id} not found".
Result<BankLineContext> load_bank_line(db::Database& db, std::int64_t line_id);

// The single account a line goes to when it is not split.
struct CategoryTarget {
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
};

// The category side of an entry for a bank line or register entry of size `total` (in cents
// already; a negative total goes to the other side): one line to the target without splits, else
// one line per split, numbered from line_order 2. Refuses one split alone, a split without an
// amount or account or on the bank's own ledger account, and splits that do not add up to the
// total within half a cent.
Result<std::vector<JournalEntryLine>> validate_category_splits(
    double total, bool money_in, std::int64_t bank_ledger_account_id,
    const std::optional<CategoryTarget>& target, const std::vector<CategorySplit>& splits,
    std::string_view description);

// Posts the line to its category (or splits) and marks it matched to the entry, then
// reconciled. Returns the entry's id. Joins the caller's transaction when one is open.
Result<std::int64_t> categorize_transaction(db::Database& db, const CategorizeTransactionRequest& request);

struct TransferResult {
  std::int64_t journal_entry_id = 0;
  bool counterpart_matched = false;  // the other account's line was found and settled too
};

// Posts the line as money moved to or from another bank account and settles the other account's
// matching open line with the same entry when one lies within seven days.
Result<TransferResult> categorize_transfer(db::Database& db, const CategorizeTransferRequest& request);

}  // namespace velquorn::bank_categorize_service
