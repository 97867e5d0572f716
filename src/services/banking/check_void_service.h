#pragma once
// Voiding a written check: a reversing entry on the void date, the check itself kept on record.
// Register checks are voided here whole; bill-payment and vendor-payment checks share the guard
// and the voiding bill-payment row. Every void runs its checks and its writes in one transaction
// under the database lock, so two voids at once cannot post two reversals and a failed step
// leaves no reversal behind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/banking/bank_register.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::check_void_service {

// The reversing entry's id.
Result<std::int64_t> void_written_check(db::Database& db, const models::VoidCheck& request);

// Refuses, in order: an entry already voided or reversed, one cleared in a finalized
// reconciliation, a void date before the check's date, a void date in the closed period.
Result<models::JournalEntry> ensure_check_voidable(db::Database& db, std::int64_t journal_entry_id,
                                                   std::string_view void_date, std::string_view label);

// "VOID: {label}", or "VOID: {label} ({memo})" with the memo trimmed when it is not blank.
std::string void_description(std::string_view label, const std::optional<std::string>& memo);

struct BillPayment {
  std::int64_t id = 0;
  std::int64_t bill_id = 0;
  std::string payment_date;
  double amount = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> notes;
  double discount_amount = 0;
  std::optional<std::int64_t> vendor_payment_id;
  std::optional<std::int64_t> voids_payment_id;
  bool voided = false;  // a voiding row points at this one
};
// NotFound "Bill payment {id} not found".
Result<BillPayment> load_bill_payment(db::Database& db, std::int64_t id);
// The posting of a bill payment; none when it has none.
Result<std::optional<std::int64_t>> find_bill_payment_posting(db::Database& db, std::int64_t bill_payment_id);
std::string bill_payment_check_label(const BillPayment& payment, std::string_view bill_number);
// The row that takes a payment back: amount and discount negated, pointing at the voided row.
Result<std::int64_t> insert_voiding_bill_payment(db::Database& db, const BillPayment& voided,
                                                 std::string_view void_date, std::int64_t reversal_id,
                                                 std::optional<std::int64_t> vendor_payment_id);

}  // namespace velquorn::check_void_service
