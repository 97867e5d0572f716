#pragma once
// Moves the program's monotonic clock forward for a test, so an expiry or a hold-back of minutes
// is reached without waiting for it. The clock only ever goes forward.
#include <chrono>

namespace velquorn::test {

void advance_steady_clock(std::chrono::nanoseconds by);

}  // namespace velquorn::test
