#pragma once
// A run of statement e-mails, one customer after another: the one rule of what a customer whose
// statement cannot be made or sent gets, and of what stops the run.
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "services/mail/email_service.h"
#include "services/sales/customer_address_block.h"

namespace velquorn::statement_email {

// `rows` holds one row per customer to mail, with the id (and the name and address when the
// caller knows them already). Each customer is mailed once, in the order given; a later row of
// the same customer is dropped. `make(row)` answers the statement (and may fill the row's name
// and address from it); `send(statement)` mails it. A statement that cannot be made or sent gives
// the row "Not sent: " and why, and the run goes on; only a database failure while sending ends
// it (a message that went out unrecorded, or a store every later customer would fail on too).
template <class Make, class Send>
Result<std::vector<giving::StatementEmailResult>> send_each_once(
    std::vector<giving::StatementEmailResult> rows, Make make, Send send) {
  std::vector<giving::StatementEmailResult> out;
  std::unordered_set<std::int64_t> seen;
  for (auto& row : rows) {
    if (!seen.insert(row.customer_id).second) continue;
    row.sent = false;
    auto statement = make(row);
    if (!statement) {
      row.message = "Not sent: " + statement.error().to_string();
      out.push_back(std::move(row));
      continue;
    }
    Result<email_service::EmailResult> result = send(*statement);
    if (!result) {
      if (result.error().kind == ErrorKind::Database) return fail(std::move(result.error()));
      row.message = "Not sent: " + result.error().to_string();
    } else {
      row.sent = result->success;
      row.message = std::move(result->message);
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace velquorn::statement_email
