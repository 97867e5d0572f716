// The running host's limits and hold-backs, driven by instants the test chooses.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/host_guards.h"

namespace velquorn::net {
namespace {

using namespace std::chrono_literals;
using Verdict = ConnectionLimits::Verdict;

// A fixed instant one day past the clock's zero. The tests state their times as offsets from it,
// so a minute passes without waiting.
const clock::Instant t0 = clock::Instant{} + 24h;

TEST(ConnectionLimits, ThirtyAcceptsAMinuteFromOneAddress) {
  ConnectionLimits limits;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(limits.admit("10.0.0.1", t0 + i * 1s), Verdict::admitted) << i;
    // Gives the greeting place back at once, so that the limit reached is the rate and not the
    // number of places.
    limits.release_greeting("10.0.0.1");
  }
  // The 30 accepts fell between t0 and t0 + 29s, so all of them are still inside the minute at
  // 59s.
  EXPECT_EQ(limits.admit("10.0.0.1", t0 + 59s), Verdict::too_fast);
  EXPECT_EQ(limits.admit("10.0.0.2", t0 + 59s), Verdict::admitted) << "another address has its own minute";
  // The oldest accept leaves the window once it is a whole window old.
  EXPECT_EQ(limits.admit("10.0.0.1", t0 + 60s - 1ns), Verdict::too_fast);
  // The accept at t0 has just left the window, leaving 29. The two refusals above were not
  // counted, or the window would still be full.
  EXPECT_EQ(limits.admit("10.0.0.1", t0 + 60s), Verdict::admitted);
}

const auto address = [](int i) { return "10.1.0." + std::to_string(i); };

TEST(ConnectionLimits, GreetingPlacesPerAddressAndInAll) {
  ConnectionLimits limits;
  // The calls share one instant and release nothing, so they pile up in greeting places. The
  // address then refuses for lack of a place while still under its rate.
  for (std::size_t i = 0; i < kGreetingPerAddress; ++i) ASSERT_EQ(limits.admit(address(0), t0), Verdict::admitted);
  EXPECT_EQ(limits.admit(address(0), t0), Verdict::address_full);
  EXPECT_EQ(limits.greeting_from(address(0)), kGreetingPerAddress);
  limits.release_greeting(address(0));
  EXPECT_EQ(limits.admit(address(0), t0), Verdict::admitted);

  // Three more addresses filled to their own limit bring the host to its total, four times the
  // limit of one address.
  for (int a = 1; a < 4; ++a)
    for (std::size_t i = 0; i < kGreetingPerAddress; ++i) ASSERT_EQ(limits.admit(address(a), t0), Verdict::admitted);
  EXPECT_EQ(limits.greeting(), kGreetingInAll);
  // This address holds nothing itself, so the refusal can come only from the host's total.
  EXPECT_EQ(limits.admit(address(9), t0), Verdict::full);
  EXPECT_EQ(limits.greeting_from(address(9)), 0u) << "a refused connection takes no place";
  EXPECT_EQ(limits.live(), 0u) << "peers still greeting hold no session place";

  // Refusals for places count toward the minute; refusals for the rate do not.
  ConnectionLimits rate;
  // Admitted and refused attempts together make 30 in the same instant. All places are then given
  // back, so the last attempt can fail on the rate alone.
  for (std::size_t i = 0; i < kGreetingPerAddress; ++i) ASSERT_EQ(rate.admit("10.2.0.1", t0), Verdict::admitted);
  for (std::size_t i = kGreetingPerAddress; i < 30; ++i) ASSERT_EQ(rate.admit("10.2.0.1", t0), Verdict::address_full);
  for (std::size_t i = 0; i < kGreetingPerAddress; ++i) rate.release_greeting("10.2.0.1");
  EXPECT_EQ(rate.admit("10.2.0.1", t0), Verdict::too_fast);

  for (int a = 0; a < 4; ++a)
    for (std::size_t i = 0; i < kGreetingPerAddress; ++i) limits.release_greeting(address(a));
  EXPECT_EQ(limits.greeting(), 0u);
  // One release more than was admitted must leave the count at zero; wrapping round would make the
  // host look full.
  limits.release_greeting(address(3));
  EXPECT_EQ(limits.greeting(), 0u) << "never below zero";
}

TEST(ConnectionLimits, SessionPlacesCountMachinesAtAnAddress) {
  using Seat = ConnectionLimits::Seat;
  ConnectionLimits limits;
  // Eight machines behind one address, two connections each.
  for (std::int64_t machine = 1; machine <= 8; ++machine)
    for (int connection = 0; connection < 2; ++connection) {
      ASSERT_EQ(limits.admit(address(0), t0), Verdict::admitted);
      // Taking a seat turns the greeting place from the admit above into a session place, so the
      // greeting count is back at zero after 16 connections.
      ASSERT_EQ(limits.seat(address(0), machine), Seat::seated) << machine;
    }
  EXPECT_EQ(limits.greeting(), 0u) << "seated connections gave their greeting places back";
  EXPECT_EQ(limits.live(), 16u);
  EXPECT_EQ(limits.machines_from(address(0)), 8u);
  ASSERT_EQ(limits.admit(address(0), t0), Verdict::admitted);
  // The limit at an address counts machines, not connections: eight machines on 16 connections
  // fill it. Machine 3 can still add a third connection, and machine 9 can sit down at another
  // address.
  EXPECT_EQ(limits.seat(address(0), 9), Seat::address_full) << "a ninth machine";
  EXPECT_EQ(limits.greeting(), 1u) << "a refused seat keeps its greeting place until the session ends";
  EXPECT_EQ(limits.seat(address(0), 3), Seat::seated) << "a machine already there adds a connection";
  EXPECT_EQ(limits.seat(address(1), 9), Seat::seated) << "the ninth machine from another address";

  // A machine's last connection ending frees its place at the address.
  for (int connection = 0; connection < 2; ++connection) limits.release_seat(address(0), 5);
  // Machine 5 had two connections and both were released, so it no longer counts here and machine
  // 9 can take its place.
  EXPECT_EQ(limits.machines_from(address(0)), 7u);
  EXPECT_EQ(limits.seat(address(0), 9), Seat::seated);
  // Machine 3 had three connections by now, so losing one leaves it counted at the address.
  limits.release_seat(address(0), 3);
  EXPECT_EQ(limits.machines_from(address(0)), 8u) << "machine 3 keeps its other connections";

  // Sixty-four signed-in connections in all, whatever the addresses and machines.
  ConnectionLimits full;
  // Each connection is a different machine, spread over eight addresses. That puts eight machines
  // at each address, just within its limit, so the host's total is what gets reached.
  for (std::size_t i = 0; i < kLiveInAll; ++i)
    ASSERT_EQ(full.seat(address(static_cast<int>(i % 8)), static_cast<std::int64_t>(i)), Seat::seated);
  // Machine 0 is already seated at this address, so neither the address nor the machine stands in
  // the way.
  EXPECT_EQ(full.seat(address(0), 0), Seat::host_full);
  full.release_seat(address(3), 3);
  EXPECT_EQ(full.seat(address(20), 99), Seat::seated);
}

TEST(ConnectionLimits, OneMachineHoldsAtMostItsOwnShareOfConnectionsWhereverTheyComeFrom) {
  using Seat = ConnectionLimits::Seat;
  ConnectionLimits limits;
  // One device token used from several addresses (a copied token, or a machine that moved).
  for (std::size_t i = 0; i < kConnectionsPerMachine; ++i)
    ASSERT_EQ(limits.seat(address(static_cast<int>(i % 3)), 7), Seat::seated) << i;
  // The connections are spread over three addresses but counted together, so moving between
  // addresses gains a machine nothing.
  EXPECT_EQ(limits.connections_of(7), kConnectionsPerMachine);
  EXPECT_EQ(limits.seat(address(0), 7), Seat::machine_full) << "already seated at this address";
  EXPECT_EQ(limits.seat(address(5), 7), Seat::machine_full) << "from an address of its own";
  EXPECT_EQ(limits.live(), kConnectionsPerMachine) << "a refusal takes no place";
  EXPECT_EQ(limits.seat(address(0), 8), Seat::seated) << "another machine behind the same address";
  limits.release_seat(address(1), 7);
  EXPECT_EQ(limits.seat(address(5), 7), Seat::seated) << "a connection given back is taken again";
  // Releases through one address although the seats were taken from several; the machine's count
  // still comes down to zero.
  for (std::size_t i = 0; i < kConnectionsPerMachine; ++i) limits.release_seat(address(0), 7);
  EXPECT_EQ(limits.connections_of(7), 0u);
  limits.release_seat(address(0), 7);
  EXPECT_EQ(limits.connections_of(7), 0u) << "never below zero";
}

TEST(ConnectionLimits, ASlotGivesBackWhicheverPlaceItHolds) {
  auto limits = std::make_shared<ConnectionLimits>();
  // A slot does not admit by itself: it takes over a place already granted, so there is one admit
  // for each slot below.
  ASSERT_EQ(limits->admit(address(0), t0), Verdict::admitted);
  ASSERT_EQ(limits->admit(address(0), t0), Verdict::admitted);
  {
    ConnectionSlot greeting_only(limits, address(0));
    ConnectionSlot signed_in(limits, address(0));
    // After this the slot owes a session place instead of a greeting place. Leaving the block must
    // return one of each kind, and seating the same slot twice must not count twice.
    EXPECT_EQ(signed_in.seat(4), ConnectionLimits::Seat::seated);
    EXPECT_EQ(signed_in.seat(4), ConnectionLimits::Seat::seated) << "seated once";
    EXPECT_EQ(limits->greeting(), 1u);
    EXPECT_EQ(limits->live(), 1u);
  }
  EXPECT_EQ(limits->greeting(), 0u);
  EXPECT_EQ(limits->live(), 0u);
  EXPECT_EQ(limits->machines_from(address(0)), 0u);
}

TEST(ConnectionLimits, AddressesQuietForAMinuteAreForgotten) {
  ConnectionLimits limits;
  for (int i = 0; i < 100; ++i) {
    // The verdict is not checked; what matters is that the address is now remembered. Its place is
    // given back, so nothing but the recent accept keeps it in the map.
    limits.admit("10.3.0." + std::to_string(i), t0);
    limits.release_greeting("10.3.0." + std::to_string(i));
  }
  EXPECT_EQ(limits.tracked_addresses(), 100u);
  // The next accept from any address clears out those quiet for over a minute, leaving just the
  // newcomer.
  limits.admit("10.4.0.1", t0 + 61s);
  EXPECT_EQ(limits.tracked_addresses(), 1u);
}

TEST(Backoff, HoldBacksDoubleFromTheThresholdUpToTheLongest) {
  // The wait is 1 s at the threshold and doubles with each further failure. With threshold 3,
  // failure 11 waits 256 s and failure 12 would wait 512 s but is cut to 300. With threshold 6,
  // failure 15 waits 512 s and failure 16 is cut from 1024 to 900.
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
      // Each failure is noted at the same instant, so the wait depends on the count alone.
      b.note_failure(c.threshold, c.longest, t0);
      EXPECT_EQ(b.next_allowed - t0, Seconds(c.waits[i])) << "failure " << i + 1;
    }
  }
}

TEST(SignInThrottle, HoldsBackTheLoginAtItsAddressAndTheAddress) {
  SignInThrottle throttle;
  // Three failures reach the limit for a login at its address, but are only half of the six that
  // hold back the whole address. That is why bert can still sign in from there.
  for (int i = 0; i < 3; ++i) throttle.note_failure("  Anna ", "10.0.0.1", t0);
  // The login's key is trimmed and lower-cased; the hold-back of 1 s reads as at least 1.
  EXPECT_EQ(throttle.held_back("ANNA", "10.0.0.1", t0), 1);
  // The end of the hold-back is already free: one second after the failures the login may try
  // again.
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.1", t0 + 1s), std::nullopt);
  EXPECT_EQ(throttle.held_back("bert", "10.0.0.1", t0), std::nullopt);
  // The owner at another address is not held back by failures typed elsewhere.
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.9", t0), std::nullopt);

  // Three different logins fail once each, so none of them is held back for itself. Together with
  // Anna's three they make six for the address.
  for (int i = 0; i < 3; ++i) throttle.note_failure("login" + std::to_string(i), "10.0.0.1", t0 + 2s);
  // Six failures from one address hold back every login from it, and no other address.
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.1", t0 + 2s), 1);
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.2", t0 + 2s), std::nullopt);
  // The seventh failure doubles the address's wait to 2 s, until t0 + 5s. Half a second later 1.5
  // s remain and are reported as 1.
  throttle.note_failure("someone", "10.0.0.1", t0 + 3s);
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.1", t0 + 3s + 500ms), 1) << "rounded down, at least 1";
  EXPECT_EQ(throttle.held_back("someone", "10.0.0.1", t0 + 3s), 2);

  // Anna's own hold-back had run out long before, so what the success lifts here is the address's
  // wait, which would have lasted until t0 + 5s.
  throttle.note_success("Anna", "10.0.0.1");
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.1", t0 + 3s), std::nullopt);
}

TEST(SignInThrottle, StaleEntriesStartAfreshAndTheMapsStayBounded) {
  SignInThrottle throttle;
  // Five failures, so one more on the old counts would hold back both the login and, as its sixth,
  // the address. The check an hour later therefore shows that both started again.
  for (int i = 0; i < 5; ++i) throttle.note_failure("anna", "10.0.0.1", t0);
  // Long past the longest hold-back the login's count starts again: one failure holds nothing.
  throttle.note_failure("anna", "10.0.0.1", t0 + 1h);
  EXPECT_EQ(throttle.held_back("anna", "10.0.0.1", t0 + 1h), std::nullopt);

  SignInThrottle storm;
  // Every failure brings a new login, so without a bound the map would keep 12,000 entries.
  for (int i = 0; i < 12'000; ++i) storm.note_failure("user" + std::to_string(i), "10.9.0.1", t0);
  EXPECT_LE(storm.entries(), kThrottleEntries + 1);
}

}  // namespace
}  // namespace velquorn::net
