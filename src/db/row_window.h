#pragma once
// The stretch of rows a screen asks of a long answer (a report, a register, a worksheet, a pay
// run): skip `offset` rows, show at most `limit`. Every windowed read checks its request here and
// cuts its rows through the stretch, so no read adds an offset it was sent to anything: an offset
// may be any count up to the largest an int64 holds, and one past the rows answers an empty
// window beside the figures of the whole answer.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

// One past the last row of `limit` rows from `offset` (neither negative), held at the largest
// count an int64 holds when the sum would pass it: no answer has that many rows.
constexpr std::int64_t window_end(std::int64_t offset, std::int64_t limit) {
  return offset > std::numeric_limits<std::int64_t>::max() - limit ? std::numeric_limits<std::int64_t>::max()
                                                                   : offset + limit;
}

// A checked window: `offset` at least 0, `limit` from 1 to the read's most.
struct RowStretch {
  std::int64_t offset = 0;
  std::int64_t limit = 1;

  constexpr std::int64_t end() const { return window_end(offset, limit); }
  // The rows [first, last) of an answer of `rows` rows the window shows; both `rows` once the
  // offset reaches past them.
  constexpr std::int64_t first_of(std::int64_t rows) const { return std::min(offset, rows); }
  constexpr std::int64_t last_of(std::int64_t rows) const { return std::min(end(), rows); }
};

// How a windowed read names its window and its rows in a refusal of the limit:
// "A {window} holds 1 to {most} {rows}".
struct WindowWords {
  std::string_view window;
  std::string_view rows;
  std::int64_t most = 1000;
};

// Refuses a negative offset ("The window's offset can't be negative") and a limit outside 1 to
// the most: no window holds every row, or a long answer would grow with the books.
Result<RowStretch> read_window(std::int64_t offset, std::int64_t limit, const WindowWords& words);

}  // namespace velquorn::db
