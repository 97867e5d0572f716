#pragma once
// A bank statement as read from an uploaded file: the account details it names and its lines.
// Nothing here is stored; the import takes the lines the user kept.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_rule.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct ParsedTransaction {
  std::optional<std::string> transaction_id;  // the bank's own id of the line (OFX FITID)
  // Normally YYYY-MM-DD, else as the file wrote it: an import refuses such a line on its own
  // ("... is not a date") and goes on with the rest, so the list is not refused whole for it.
  std::string date;
  std::string description;
  double amount = 0;  // signed: positive is money into the account
  std::optional<std::string> transaction_type;
  std::optional<std::string> check_number;
  std::optional<std::string> memo;

  friend bool operator==(const ParsedTransaction&, const ParsedTransaction&) = default;
};

// A row of the file that looks like a statement line but could not be read as one: it is left
// out of `transactions`, and the user is told which row and why.
struct UnreadStatementRow {
  std::int32_t row = 0;  // the file's line number, counted from 1 (the heading row is 1)
  std::string reason;

  friend bool operator==(const UnreadStatementRow&, const UnreadStatementRow&) = default;
};

struct ParsedStatement {
  std::optional<std::string> account_id;
  std::optional<std::string> account_type;  // the file's own word
  std::optional<std::string> institution_name;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  std::vector<ParsedTransaction> transactions;
  std::vector<UnreadStatementRow> unread_rows;  // in file order
  // Why no row could be read at all when the file's columns were not recognised: which columns
  // the reader looked for and what the file's first row holds.
  std::optional<std::string> columns_problem;
};

// date, description and amount are required; the other fields may be absent or null.
VQ_RECORD(ParsedTransaction, no_rows,
          VQ_OPT(transaction_id), VQ_REQ(date), VQ_REQ(description), VQ_REQ(amount),
          VQ_OPT(transaction_type), VQ_OPT(check_number), VQ_OPT(memo));
VQ_REPLY(UnreadStatementRow, no_rows, VQ_OUT(row), VQ_OUT(reason));
VQ_REPLY(ParsedStatement, no_rows,
         VQ_OUT(account_id), VQ_OUT(account_type), VQ_OUT(institution_name), VQ_OUT(start_date),
         VQ_OUT(end_date), VQ_OUT(transactions), VQ_OUT(unread_rows), VQ_OUT(columns_problem));
// What storing a statement's lines did.
struct BankImportResult {
  std::int32_t total_transactions = 0;
  std::int32_t imported = 0;
  std::int32_t duplicates_skipped = 0;
  std::vector<std::string> errors;  // one per line whose insert failed, in input order
  std::string batch_id;
  ApplyRulesResult rules;  // the counts of the rule run over the account's open lines
};
VQ_REPLY(BankImportResult, no_rows,
         VQ_OUT(total_transactions), VQ_OUT(imported), VQ_OUT(duplicates_skipped), VQ_OUT(errors),
         VQ_OUT(batch_id), VQ_OUT(rules));

}  // namespace velquorn::models
