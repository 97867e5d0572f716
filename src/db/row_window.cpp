/*
 * Checks a requested window and refuses what is out of range instead of clamping it: with `most`
 * 1000, a limit of 1001 fails.
 */
#include "db/row_window.h"

#include <fmt/format.h>

namespace velquorn::db {

Result<RowStretch> read_window(std::int64_t offset, std::int64_t limit, const WindowWords& words) {
  if (offset < 0) return fail(AppError::validation("The window's offset can't be negative"));
  if (limit < 1 || limit > words.most)
    return fail(AppError::validation(fmt::format("A {} holds 1 to {} {}", words.window, words.most, words.rows)));
  return RowStretch{offset, limit};
}

}  // namespace velquorn::db
