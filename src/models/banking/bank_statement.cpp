#include "models/banking/bank_statement.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const ParsedTransaction& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(transaction_id, date, description, amount, transaction_type, check_number, memo)
}

Status read_input(const json& j, ParsedTransaction& t) {
  return FieldReader(j)
      .optional("transaction_id", t.transaction_id)
      .required("date", t.date)
      .required("description", t.description)
      .required("amount", t.amount)
      .optional("transaction_type", t.transaction_type)
      .optional("check_number", t.check_number)
      .optional("memo", t.memo)
      .status();
}

VQ_JSON_FROM_INPUT(ParsedTransaction)

void to_json(json& nlohmann_json_j, const UnreadStatementRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(row, reason)
}

void to_json(json& nlohmann_json_j, const ParsedStatement& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_id, account_type, institution_name, start_date, end_date, transactions,
              unread_rows, columns_problem)
}

}  // namespace velquorn::models
