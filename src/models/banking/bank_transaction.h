#pragma once
// A bank line: one row of `bank_transactions`, a line of a statement or feed of one bank account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct BankTransaction {
  std::optional<std::int64_t> id;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> transaction_id;
  Date transaction_date;
  std::optional<Date> post_date;
  std::string description;
  std::optional<std::string> original_description;
  double amount = 0;  // signed: positive is money into the account
  std::optional<std::string> transaction_type;
  std::optional<std::string> category;
  std::optional<std::string> check_number;
  std::optional<std::string> memo;
  std::optional<std::string> payee;
  ReconciliationStatus reconciliation_status = ReconciliationStatus::Unreconciled;
  std::optional<std::int64_t> matched_journal_entry_id;
  std::optional<std::string> reconciled_at;
  std::optional<std::string> reconciled_by;
  std::optional<std::string> import_batch_id;
  std::optional<std::string> created_at;
  std::int64_t row_version = 0;
  std::optional<std::string> bank_account_name;     // the account's name
  std::optional<std::string> matched_entry_number;  // the matched entry's number
};

// The head of every read of bank lines: each line with its account's name and its matched
// entry's number; a line whose account or entry is gone still reads, with those NULL.
inline constexpr std::string_view kBankTransactionSelect =
    "SELECT bt.*, ba.name as bank_name, je.entry_number FROM bank_transactions bt "
    "LEFT JOIN bank_accounts ba ON ba.id = bt.bank_account_id "
    "LEFT JOIN journal_entries je ON je.id = bt.matched_journal_entry_id";

// Reads a row of kBankTransactionSelect by column name (map_row<BankTransaction>). The status is
// read leniently (any text not naming another state is unreconciled) but must not be NULL; a NULL
// date, description or amount fails.
VQ_REPLY(BankTransaction, query_rows,
         VQ_OUT(id), VQ_OUT(bank_account_id), VQ_OUT(transaction_id), VQ_OUT(transaction_date),
         VQ_OUT(post_date), VQ_OUT(description), VQ_OUT(original_description), VQ_OUT(amount),
         VQ_OUT(transaction_type), VQ_OUT(category), VQ_OUT(check_number), VQ_OUT(memo),
         VQ_OUT(payee), VQ_OUT(reconciliation_status).not_null(),
         VQ_OUT(matched_journal_entry_id), VQ_OUT(reconciled_at), VQ_OUT(reconciled_by),
         VQ_OUT(import_batch_id), VQ_OUT(created_at), VQ_OUT(row_version),
         VQ_OUT(bank_account_name).col("bank_name").joined(),
         VQ_OUT(matched_entry_number).col("entry_number").joined());
Result<BankTransaction> map_bank_transaction_row(const db::Statement& st);
// The argument of the bank lines' listing. Every field may be left out; a present one adds its
// condition as given (nothing is trimmed, an empty text still counts).
struct BankTransactionFilter {
  std::optional<std::int64_t> bank_account_id;
  std::optional<Date> date_from;  // inclusive, compared as text
  std::optional<Date> date_to;    // inclusive, compared as text
  std::optional<std::string> reconciliation_status;  // compared with the stored text exactly
  std::optional<double> min_amount;                  // on the signed amount
  std::optional<double> max_amount;
  std::optional<std::string> amount_sign;     // "positive" or "negative"; other words add nothing
  std::optional<std::string> search;          // in description, payee or memo; LIKE wildcards act
  std::optional<std::string> sort_direction;  // "asc": oldest first; anything else newest first
  std::optional<std::int32_t> page;           // from 1
  std::optional<std::int32_t> per_page;       // 100 when absent; negative: every line
};
VQ_RECORD(BankTransactionFilter, no_rows,
          VQ_OPT(bank_account_id), VQ_OPT(date_from), VQ_OPT(date_to),
          VQ_OPT(reconciliation_status), VQ_OPT(min_amount), VQ_OPT(max_amount),
          VQ_OPT(amount_sign), VQ_OPT(search), VQ_OPT(sort_direction), VQ_OPT(page),
          VQ_OPT(per_page));

// How many lines a filter selects and the sums of the money in and out (a positive number).
struct BankTransactionTotals {
  std::int64_t line_count = 0;
  double money_in = 0;
  double money_out = 0;
};
VQ_REPLY(BankTransactionTotals, no_rows, VQ_OUT(line_count), VQ_OUT(money_in), VQ_OUT(money_out));

}  // namespace velquorn::models
