#pragma once
// A reconciliation screen's stretch of worksheet lines. The whole worksheet is built once for
// each state of the books and kept (one worksheet at a time); the search, the order and the cut
// run over what is kept, so scrolling, sorting and searching a long worksheet read no rows again
// and answer only the lines a screen shows, with the figures of the whole worksheet.
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "db/books_stamp.h"
#include "models/banking/reconciliation.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_reconciliation_service {

// The most lines one window answers.
inline constexpr std::int64_t kMostWorksheetWindowLines = 1000;

// A kept worksheet holds the lines ticked since it was built beside its lines: the latest ticks,
// up to most_recent_ticks, apart from the earlier ones, so a tick copies those and, once in that
// many ticks, the earlier ones, never every line. Past most_ticked_lines distinct lines ticked,
// the next settling of the latest ticks into the earlier ones folds them all into a new copy of
// the lines. Tests lower them to reach the settling and the fold with a short worksheet.
struct WorksheetTicking {
  std::size_t most_recent_ticks = 64;
  std::size_t most_ticked_lines = 4096;
};
void set_worksheet_ticking(const WorksheetTicking& ticking);

// The request's stretch of the worksheet with its foot. Refuses an unknown sort or direction, a
// negative offset and a limit outside 1 to 1000; the reconciliation's own refusals as the
// worksheet gives them.
Result<models::WorksheetWindow> worksheet_window(db::Database& db, std::int64_t reconciliation_id,
                                                 const models::WorksheetWindowRequest& request);

// Moves the kept worksheet along with a tick of `journal_entry_line_id`, `tick` being what the
// tick changed: taken with the stamp from just before the tick's write and the lock held since,
// the kept worksheet of that state becomes the worksheet after the tick (the line and the foot
// replaced), so the next window cuts it instead of building the whole worksheet again. Does
// nothing when no worksheet of that state is kept.
void follow_tick(db::Database& db, std::int64_t reconciliation_id, const db::BooksStamp& before,
                 std::int64_t journal_entry_line_id, const models::ReconciliationTick& tick);

// How many times a window built a whole worksheet since the program started.
std::int64_t worksheet_builds();

}  // namespace velquorn::bank_reconciliation_service
