#pragma once
// The monotonic clock, for what is measured in elapsed time (edit holds, pairing offers, the
// host's connection limits) rather than shown as a date. steady_now() is the one place that reads
// it: a request reads it once and hands the instant down, so every rule of one request sees the
// same moment, and a test passes instants of its own.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace velquorn::clock {

using Instant = std::chrono::steady_clock::time_point;
Instant steady_now();

// The processor time the calling thread has used so far (no test's clock hand moves it). A call's
// share of it is the work the call did itself: a call that waited its turn for the connection
// behind others spent that wait asleep, which its elapsed time would count and this does not.
std::chrono::nanoseconds thread_work_time();

namespace detail {
// How far steady_now() runs ahead of the real clock. Only the tests' clock hand moves it
// (tests/support/test_clock.h); the program itself never does.
extern std::atomic<std::int64_t> steady_offset_ns;
}  // namespace detail

}  // namespace velquorn::clock
