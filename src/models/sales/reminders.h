/*
 * Holds plain result structs, each paired with a VQ_REPLY list that names its fields. The two run
 * results nest the per-invoice ones in a vector and put totals beside them, while a waiver stands
 * alone for one invoice. None is mapped from a database row, so the code that does the work fills
 * them in.
 */
#pragma once
// What a run of late fees, a fee's waiver and a run of payment reminders answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct LateFeeResult {
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  std::string customer_name;  // "" when the invoice's customer has no name
  double late_fee_amount = 0;  // the fee charged now
  double new_balance_due = 0;
};
VQ_REPLY(LateFeeResult, no_rows,
         VQ_OUT(invoice_id), VQ_OUT(invoice_number), VQ_OUT(customer_name),
         VQ_OUT(late_fee_amount), VQ_OUT(new_balance_due));

struct LateFeeRunResult {
  // The counts and the fee total are separate fields, not derived from the vectors, so whoever
  // appends a result must update them too.
  std::int64_t processed = 0;
  std::int64_t applied = 0;
  double total_fees_applied = 0;
  std::vector<LateFeeResult> results;
  std::vector<std::string> skipped;
};
VQ_REPLY(LateFeeRunResult, no_rows,
         VQ_OUT(processed), VQ_OUT(applied), VQ_OUT(total_fees_applied), VQ_OUT(results),
         VQ_OUT(skipped));

struct WaiveResult {
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  double amount_waived = 0;
  double new_balance_due = 0;
};
VQ_REPLY(WaiveResult, no_rows,
         VQ_OUT(invoice_id), VQ_OUT(invoice_number), VQ_OUT(amount_waived),
         VQ_OUT(new_balance_due));

struct ReminderResult {
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  std::string customer_name;
  bool success = false;
  std::string message;
};
VQ_REPLY(ReminderResult, no_rows,
         VQ_OUT(invoice_id), VQ_OUT(invoice_number), VQ_OUT(customer_name), VQ_OUT(success),
         VQ_OUT(message));

struct ReminderRunResult {
  // Declared first here but named last in the VQ_REPLY list; a new field has to be added in both
  // places.
  std::vector<ReminderResult> results;
  std::int64_t processed = 0;
  std::int64_t sent = 0;
  std::int64_t failed = 0;
};
VQ_REPLY(ReminderRunResult, no_rows,
         VQ_OUT(processed), VQ_OUT(sent), VQ_OUT(failed), VQ_OUT(results));

}  // namespace velquorn::models
