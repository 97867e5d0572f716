#pragma once
// A bank statement as read from an uploaded file: the account details it names and its lines.
// Nothing here is stored; the import takes the lines the user kept.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::models {

struct ParsedTransaction {
  std::optional<std::string> transaction_id;  // the bank's own id of the line (OFX FITID)
  std::string date;                           // normally YYYY-MM-DD, else as the file wrote it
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
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::vector<ParsedTransaction> transactions;
  std::vector<UnreadStatementRow> unread_rows;  // in file order
  // Why no row could be read at all when the file's columns were not recognised: which columns
  // the reader looked for and what the file's first row holds.
  std::optional<std::string> columns_problem;
};

void to_json(json& j, const ParsedTransaction& t);
// date, description and amount are required; the other fields may be absent or null.
Status read_input(const json& j, ParsedTransaction& out);
void from_json(const json& j, ParsedTransaction& out);

void to_json(json& j, const UnreadStatementRow& r);
void to_json(json& j, const ParsedStatement& s);

}  // namespace velquorn::models
