#include "models/time/time_tracking.h"

#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

// --- projects -------------------------------------------------------------------------------

VQ_ENUM_DEFINE(ProjectStatus)
VQ_RECORD_DEFINE(Project)
VQ_RECORD_DEFINE(ProjectFilter)
VQ_RECORD_DEFINE(ProjectEmployee)

// --- time entries ---------------------------------------------------------------------------

VQ_RECORD_DEFINE(TimeEntry)
VQ_RECORD_DEFINE(TimeEntryFilter)
VQ_REPLY_DEFINE(TimeEntryTotals);

// --- timers ---------------------------------------------------------------------------------

VQ_ENUM_DEFINE(TimerStatus)

Result<std::optional<std::string>> read_text_if_selected(const db::Statement& st, const rows::Col& c) {
  if (!st.column_index(c.name)) return std::optional<std::string>{};
  return rows::opt_text(st, c);
}

VQ_RECORD_DEFINE(ActiveTimer)

}  // namespace velquorn::models
