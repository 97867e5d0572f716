/*
 * Adds to the steady clock's offset; a zero or negative step changes nothing.
 */
#include "support/test_clock.h"

#include "common/steady_clock.h"

namespace velquorn::test {

void advance_steady_clock(std::chrono::nanoseconds by) {
  if (by.count() > 0) clock::detail::steady_offset_ns.fetch_add(by.count(), std::memory_order_relaxed);
}

}  // namespace velquorn::test
