#pragma once
// The schedule rule that recurring invoices, recurring bills and recurring journal entries all
// step their next date with.
#include <cstdint>
#include <string>
#include <string_view>

#include "models/ledger/recurring_templates.h"  // RecurrenceFrequency

namespace velquorn::recurrence {

// The date after `from_date` (read as year-month-day numbers; an unreadable or impossible date
// counts from today's local date): weekly and biweekly add 7 and 14 days per interval; monthly,
// quarterly and yearly add 1, 3 and 12 months per interval, where the last day of a month goes
// to the last day of the target month and any other day keeps its number up to that month's
// length. A step that leaves the calendar gives the from-date back. "YYYY-MM-DD".
std::string next_run_date(models::RecurrenceFrequency frequency, std::string_view from_date,
                          std::int32_t interval_count);

}  // namespace velquorn::recurrence
