#pragma once
// Late fees on invoices left unpaid past their due date: which invoices are due one, charging one
// or all of them, and waiving an invoice's fees. Each fee raises the invoice's total and balance
// and posts its own entry (receivables against other income).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales/invoice.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::reminder_service {

struct LateFeeResult {
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  std::string customer_name;  // "" when the invoice's customer has no name
  double late_fee_amount = 0;  // the fee charged now
  double new_balance_due = 0;
};
void to_json(json& j, const LateFeeResult& r);

struct LateFeeRunResult {
  std::int64_t processed = 0;
  std::int64_t applied = 0;
  double total_fees_applied = 0;
  std::vector<LateFeeResult> results;
  std::vector<std::string> skipped;
};
void to_json(json& j, const LateFeeRunResult& r);

struct WaiveResult {
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  double amount_waived = 0;
  double new_balance_due = 0;
};
void to_json(json& j, const WaiveResult& r);

// The date trimmed and written "YYYY-MM-DD"; else "'{text}' isn't a date (YYYY-MM-DD)."
Result<std::string> normalize_as_of_date(std::string_view text);

// The invoices a fee is due on as of the date (grace period over, repeat interval run out), in
// due-date order, without lines.
Result<std::vector<models::Invoice>> list_invoices_needing_late_fees(db::Database& db,
                                                                     std::string_view as_of);
// Charges one fee on the invoice as of the date, in one transaction.
Result<LateFeeResult> apply_late_fee(db::Database& db, std::int64_t invoice_id, std::string_view as_of);
// Charges every eligible invoice, each on its own; failures are reported per invoice.
Result<LateFeeRunResult> apply_pending_late_fees(db::Database& db, std::string_view as_of);
// Reverses the invoice's standing fee entries and takes the fees out of its total and balance.
Result<WaiveResult> waive_late_fees(db::Database& db, std::int64_t invoice_id, std::string_view date);

// The invoice's fee entries that no entry reverses yet, by id.
Result<std::vector<std::int64_t>> list_unreversed_late_fee_entries(db::Database& db,
                                                                   std::int64_t invoice_id);

}  // namespace velquorn::reminder_service
