#pragma once
// Withholding that early paychecks booked as other deductions: the notice of what the upgrade
// moved into federal and state tax withheld (per state and quarter), its acknowledgement, and
// the move of one paycheck's remaining other deduction in amounts the user splits by hand.
#include <cstdint>

#include "common/error.h"
#include "models/payroll/federal_returns.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::withholding_reclass_service {

inline constexpr const char* kNoticeKey = "withholding_reclassified_2026_11";

// The moves of processed runs by state, year and quarter, their totals, and the paychecks of
// processed runs still carrying an other deduction. Any failing read is returned.
Result<models::WithholdingReclassNotice> build_withholding_reclass_notice(db::Database& db);

// Records (again) that the user has noted the notice.
Status acknowledge_app_notice(db::Database& db);

// Moves the paycheck's whole other deduction into federal and state tax withheld: both amounts
// at least 0 and, rounded to cents, adding up to the deduction. The paycheck's withholding in
// total is unchanged; the move is recorded as a 'review' row and audited in one transaction.
Status reclassify_paycheck_withholding(db::Database& db, std::int64_t payroll_item_id,
                                       double federal_amount, double state_amount);

}  // namespace velquorn::withholding_reclass_service
