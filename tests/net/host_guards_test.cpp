// The running host's limits and hold-backs, driven by instants the test chooses.
#include <gtest/gtest.h>

#include <string>

#include "net/host_guards.h"

namespace velquorn::net {
namespace {

using namespace std::chrono_literals;
using Verdict = ConnectionLimits::Verdict;

const clock::Instant t0 = clock::Instant{} + 24h;

TEST(ConnectionLimits, ThirtyAcceptsAMinuteFromOneAddress) {
  ConnectionLimits limits;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(limits.admit("10.0.0.1", t0 + i * 1s), Verdict::admitted) << i;
    limits.release("10.0.0.1");
  }
  EXPECT_EQ(limits.admit("10.0.0.1", t0 + 59s), Verdict::too_fast);
  EXPECT_EQ(limits.admit("10.0.0.2", t0 + 59s), Verdict::admitted) << "another address has its own minute";
  // The oldest accept leaves the window once it is a whole window old.
  EXPECT_EQ(limits.admit("10.0.0.1", t0 + 60s - 1ns), Verdict::too_fast);
  EXPECT_EQ(limits.admit("10.0.0.1", t0 + 60s), Verdict::admitted);
}

TEST(ConnectionLimits, LivePlacesPerAddressAndInAll) {
  ConnectionLimits limits;
  const auto address = [](int i) { return "10.1.0." + std::to_string(i); };
  for (int i = 0; i < 8; ++i) ASSERT_EQ(limits.admit(address(0), t0), Verdict::admitted);
  EXPECT_EQ(limits.admit(address(0), t0), Verdict::address_full);
  EXPECT_EQ(limits.live_from(address(0)), 8u);
  limits.release(address(0));
  EXPECT_EQ(limits.admit(address(0), t0), Verdict::admitted);

  for (int a = 1; a < 8; ++a)
    for (int i = 0; i < 8; ++i) ASSERT_EQ(limits.admit(address(a), t0), Verdict::admitted);
  EXPECT_EQ(limits.live(), 64u);
  EXPECT_EQ(limits.admit(address(9), t0), Verdict::full);
  EXPECT_EQ(limits.live_from(address(9)), 0u) << "a refused connection takes no place";

  // Refusals for live places count toward the minute; refusals for the rate do not.
  ConnectionLimits rate;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(rate.admit("10.2.0.1", t0), Verdict::admitted);
  for (int i = 8; i < 30; ++i) ASSERT_EQ(rate.admit("10.2.0.1", t0), Verdict::address_full);
  for (int i = 0; i < 8; ++i) rate.release("10.2.0.1");
  EXPECT_EQ(rate.admit("10.2.0.1", t0), Verdict::too_fast);

  for (int a = 0; a < 8; ++a)
    for (int i = 0; i < 8; ++i) limits.release(address(a));
  EXPECT_EQ(limits.live(), 0u);
  limits.release(address(3));
  EXPECT_EQ(limits.live(), 0u) << "never below zero";
}

TEST(ConnectionLimits, AddressesQuietForAMinuteAreForgotten) {
  ConnectionLimits limits;
  for (int i = 0; i < 100; ++i) {
    limits.admit("10.3.0." + std::to_string(i), t0);
    limits.release("10.3.0." + std::to_string(i));
  }
  EXPECT_EQ(limits.tracked_addresses(), 100u);
  limits.admit("10.4.0.1", t0 + 61s);
  EXPECT_EQ(limits.tracked_addresses(), 1u);
}

TEST(Backoff, HoldBacksDoubleFromTheThresholdUpToTheLongest) {
  const struct {
    std::uint32_t threshold;
    Seconds longest;
    std::vector<std::int64_t> waits;  // after failures 1, 2, ...
  } cases[] = {
      {3, 300s, {0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}},
      {6, 900s, {0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 900, 900}},
  };
  for (const auto& c : cases) {
    Backoff b{0, t0};
    for (std::size_t i = 0; i < c.waits.size(); ++i) {
      b.note_failure(c.threshold, c.longest, t0);
      EXPECT_EQ(b.next_allowed - t0, Seconds(c.waits[i])) << "failure " << i + 1;
    }
  }
}

TEST(SignInThrottle, HoldsBackByLoginAndByAddress) {
  SignInThrottle throttle;
  for (int i = 0; i < 3; ++i) throttle.note_failure("  Anna ", "10.0.0.1", t0);
  // The login's key is trimmed and lower-cased; the hold-back of 1 s reads as at least 1.
  EXPECT_EQ(throttle.held_back("ANNA", "10.0.0.9", t0), 1);
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.9", t0 + 1s), std::nullopt);
  EXPECT_EQ(throttle.held_back("bert", "10.0.0.1", t0), std::nullopt);

  for (int i = 0; i < 3; ++i) throttle.note_failure("login" + std::to_string(i), "10.0.0.1", t0 + 2s);
  // Six failures from one address hold back every login from it.
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.1", t0 + 2s), 1);
  throttle.note_failure("someone", "10.0.0.1", t0 + 3s);
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.1", t0 + 3s + 500ms), 1) << "rounded down, at least 1";
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.1", t0 + 3s), 2);

  throttle.note_success("Anna", "10.0.0.1");
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.1", t0 + 3s), std::nullopt);
}

TEST(SignInThrottle, StaleEntriesStartAfreshAndTheMapsStayBounded) {
  SignInThrottle throttle;
  for (int i = 0; i < 5; ++i) throttle.note_failure("anna", "10.0.0.1", t0);
  // Long past the longest hold-back the login's count starts again: one failure holds nothing.
  throttle.note_failure("anna", "10.0.0.2", t0 + 1h);
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.3", t0 + 1h), std::nullopt);

  SignInThrottle storm;
  for (int i = 0; i < 12'000; ++i) storm.note_failure("user" + std::to_string(i), "10.9.0.1", t0);
  EXPECT_LE(storm.entries(), kThrottleEntries + 1);
}

}  // namespace
}  // namespace velquorn::net
