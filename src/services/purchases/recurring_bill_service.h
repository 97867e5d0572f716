#pragma once
// Recurring bills: templates of a vendor's bill with a schedule. Raising a period writes an
// ordinary bill through the bill core, dated the period's date; a catch-up raises every period
// that has come, one bill each, bounded per template and call.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/ledger/recurring_templates.h"
#include "services/purchases/bill_service.h"

namespace velquorn::recurring_bill_service {

using models::RecurringBill;
using GeneratedRecurringBill = bill_service::GeneratedBill;

// At most this many bills of one template are raised by one catch-up; the next call continues
// from the template's new next date.
inline constexpr int kMaxBillsPerRun = 36;

// NotFound "Recurring bill {id} not found"; a template whose vendor row is gone is not found.
Result<RecurringBill> load_recurring_bill(db::Database& db, std::int64_t id);
// Active first, then by next bill date, then by name.
Result<std::vector<RecurringBill>> query_recurring_bills(db::Database& db);
Result<RecurringBill> insert_recurring_bill(db::Database& db, const RecurringBill& r);
Result<RecurringBill> modify_recurring_bill(db::Database& db, const RecurringBill& r);
// The bills raised from the template stay, their link cleared; an unknown id changes nothing.
Status remove_recurring_bill(db::Database& db, std::int64_t id);

// Raises the template's next bill now, paused or not yet due; refused once the template ended.
Result<GeneratedRecurringBill> raise_next_recurring_bill(db::Database& db, std::int64_t id);
// Raises every period due on `date`. Each period is raised from the template as it stands in the
// period's own transaction, so a period that another call raised meanwhile is not raised twice.
// The first failure ends the call; what was raised before it stays.
Result<std::vector<GeneratedRecurringBill>> catch_up_recurring_bills(db::Database& db, std::string_view date);

// Active, its next date on or before `date`, and not past its end date.
bool is_recurring_bill_due(const RecurringBill& r, std::string_view date);
// The first refusal of a template, in the order the form shows its fields.
Status validate_recurring_bill(db::Database& db, const RecurringBill& r);
// {"lines":[...]}, compact, each line's total recomputed to cents and its order its position.
std::string encode_recurring_bill_lines(const std::vector<models::BillLineItem>& lines);

}  // namespace velquorn::recurring_bill_service
