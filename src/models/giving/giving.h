#pragma once
// What the giving statements show: the donors of a period, one donor's gifts and the statement.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"
#include "models/sales/customer_statement.h"

namespace velquorn::models {

struct GivingDonor {
  std::int64_t customer_id = 0;
  std::string customer_name;
  // As stored, spaces and all.
  std::optional<std::string> email;
  std::int64_t gift_count = 0;
  // As SQLite adds the amounts: not rounded.
  double total = 0;
};
VQ_REPLY(GivingDonor, no_rows,
         VQ_OUT(customer_id), VQ_OUT(customer_name), VQ_OUT(email), VQ_OUT(gift_count),
         VQ_OUT(total));

struct GivingGift {
  std::string source_type;  // "sales_receipt" or "payment"
  std::int64_t source_id = 0;
  Date date;
  double amount = 0;
  // The receipt's number, or the paid invoice's.
  std::string document_number;
  std::optional<std::string> reference;
  std::optional<std::string> description;
  // The receipt's income account; never for a payment.
  std::optional<std::string> income_account;
};
VQ_REPLY(GivingGift, no_rows,
         VQ_OUT(source_type), VQ_OUT(source_id), VQ_OUT(date), VQ_OUT(amount),
         VQ_OUT(document_number), VQ_OUT(reference), VQ_OUT(description), VQ_OUT(income_account));

struct GivingStatement : StatementHeading {
  // By date, then by source id.
  std::vector<GivingGift> gifts;
  double total = 0;
};
VQ_REPLY(GivingStatement, no_rows,
         VQ_GROUP(StatementHeading), VQ_OUT(gifts), VQ_OUT(total));

}  // namespace velquorn::models
