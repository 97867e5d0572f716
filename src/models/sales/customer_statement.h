#pragma once
// A customer's statement over a period: its lines with a running balance, the ageing of what is open at the end, and the customers a batch of statements covers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct StatementLine {
  Date date;
  std::string kind;
  std::string number;
  std::optional<std::string> detail;
  double charge = 0;
  double credit = 0;
  double balance = 0;
};
VQ_REPLY(StatementLine, no_rows,
         VQ_OUT(date), VQ_OUT(kind), VQ_OUT(number), VQ_OUT(detail), VQ_OUT(charge),
         VQ_OUT(credit), VQ_OUT(balance));

struct StatementAging {
  double current = 0;
  double days_1_30 = 0;
  double days_31_60 = 0;
  double days_61_90 = 0;
  double over_90 = 0;
};
VQ_REPLY(StatementAging, no_rows,
         VQ_OUT(current), VQ_OUT(days_1_30), VQ_OUT(days_31_60), VQ_OUT(days_61_90),
         VQ_OUT(over_90));

// Whom a statement is for and the period it covers: a customer's statement of account and a
// donor's statement of giving alike.
struct StatementHeading {
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::optional<std::string> email;
  std::vector<std::string> address_lines;
  Date start_date;
  Date end_date;
};
VQ_FIELDS(StatementHeading,
          VQ_OUT(customer_id), VQ_OUT(customer_name), VQ_OUT(email), VQ_OUT(address_lines),
          VQ_OUT(start_date), VQ_OUT(end_date));

struct CustomerStatement : StatementHeading {
  double opening_balance = 0;
  std::vector<StatementLine> lines;
  double closing_balance = 0;
  StatementAging aging;
  double unapplied_credits = 0;
};
VQ_REPLY(CustomerStatement, no_rows,
         VQ_GROUP(StatementHeading), VQ_OUT(opening_balance), VQ_OUT(lines),
         VQ_OUT(closing_balance), VQ_OUT(aging), VQ_OUT(unapplied_credits));

struct StatementCustomer {
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::optional<std::string> email;
  double opening_balance = 0;
  double closing_balance = 0;
  std::int64_t activity = 0;
  double past_due_30 = 0;
};
VQ_REPLY(StatementCustomer, no_rows,
         VQ_OUT(customer_id), VQ_OUT(customer_name), VQ_OUT(email), VQ_OUT(opening_balance),
         VQ_OUT(closing_balance), VQ_OUT(activity), VQ_OUT(past_due_30));

// One customer of a batch of statement e-mails.
struct StatementEmailResult {
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::optional<std::string> email;
  bool sent = false;
  std::string message;
};
VQ_REPLY(StatementEmailResult, no_rows,
         VQ_OUT(customer_id), VQ_OUT(customer_name), VQ_OUT(email), VQ_OUT(sent), VQ_OUT(message));

}  // namespace velquorn::models
