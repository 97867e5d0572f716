#pragma once
// Time entries: the filter shared by the list and its totals, the paged list, the input check
// and the writes with their audit rows. Time entries post nothing to the books.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/param_query.h"
#include "models/time/time_tracking.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::time_entry_service {

using models::TimeEntry;
using models::TimeEntryFilter;
using models::TimeEntryTotals;

inline constexpr std::string_view kIdRequired = "Time entry ID required";
inline constexpr std::string_view kNegativeDuration = "Duration minutes must be non-negative";

// The selection of one entry with its project's, customer's and employee's names, alias `t`.
extern const std::string_view kTimeEntrySelect;

// Appends the filter's conditions to `q` (after its WHERE), each value bound: project, customer,
// employee, the date bounds (compared as text, as given), then the two flags. Paging is not part
// of it, so the list and its totals select the same entries.
void time_entry_filter_clause(const TimeEntryFilter& filter, db::ParamQuery& q);

// One entry with its names. No such row: NotFound "Time entry {id} not found".
Result<TimeEntry> load_time_entry(db::Database& db, std::int64_t id);
// The entries the filter selects, latest date first and the higher id first within a date, a
// page when the filter asks for one.
Result<std::vector<TimeEntry>> query_time_entries(db::Database& db, const TimeEntryFilter& filter);
// Count, minutes and amount (minutes / 60 x rate, no rate as 0) of every entry the filter
// selects, whatever its page.
Result<TimeEntryTotals> query_time_entry_totals(db::Database& db, const TimeEntryFilter& filter);

// The checks before a write, in order: a duration not below 0 (the bare kNegativeDuration); a
// rate not below 0 and within its bound (the entry date is checked as it is read). Answers the
// text the user sees.
std::optional<std::string> validate_time_entry(const TimeEntry& entry);

Result<std::int64_t> insert_time_entry(db::Database& db, const TimeEntry& entry);
// Rewrites the written fields; invoice_id stays. Without id: Validation "Time entry ID required".
Status update_time_entry_row(db::Database& db, const TimeEntry& entry);
Status delete_time_entry_row(db::Database& db, std::int64_t id);

// The screens' changes, each checked and then written with its audit row (minutes and project)
// in one transaction; a refused entry writes nothing. Create and update answer the stored entry.
Result<TimeEntry> create_time_entry(db::Database& db, TimeEntry entry);
Result<TimeEntry> update_time_entry(db::Database& db, TimeEntry entry);
Status delete_time_entry(db::Database& db, std::int64_t id);

}  // namespace velquorn::time_entry_service
