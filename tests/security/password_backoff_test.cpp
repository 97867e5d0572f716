// The back-off of password checks on a clock of the test's own: the free failures, the doubling
// wait and its cap, the refusal, the reset on the right password, and the count carried over a
// restart in the data root's file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "services/security/password_backoff.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

using namespace std::chrono_literals;
using security::PasswordBackoff;
using std::chrono::milliseconds;

// A clock that moves only when the test says so.
struct FakeClock {
  clock::TimePoint now = clock::TimePoint{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  PasswordBackoff::Now source() {
    return [this] { return now; };
  }
};

// One wrong try; false when the try was refused instead.
bool fail_once(PasswordBackoff& b) {
  auto attempt = b.begin();
  if (!attempt) return false;
  attempt->wrong();
  return true;
}

void fail_times(PasswordBackoff& b, FakeClock& clock, int n) {
  for (int i = 0; i < n; ++i) {
    clock.now += b.wait_left();
    ASSERT_TRUE(fail_once(b)) << "try " << i + 1;
  }
}

TEST(PasswordBackoff, FiveFreeFailuresThenAWaitThatDoublesUpToFiveMinutes) {
  FakeClock clock;
  PasswordBackoff b(clock.source());
  // The wait after each failure, counting from the first.
  const std::vector<milliseconds> waits = {0s,  0s,  0s,  0s,   0s,   1s,   2s,   4s,   8s,  16s,
                                           32s, 64s, 128s, 256s, 300s, 300s, 300s, 300s, 300s};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "failure " << i + 1);
    ASSERT_TRUE(fail_once(b));
    EXPECT_EQ(b.failures(), static_cast<int>(i + 1));
    EXPECT_EQ(b.wait_left(), waits[i]);
    if (waits[i] > 0s) {
      // A moment before the end the try is still refused; at the end it is let through.
      clock.now += waits[i] - 1ms;
      EXPECT_FALSE(b.begin());
      clock.now += 1ms;
    }
    EXPECT_EQ(b.wait_left(), 0ms);
  }
}

TEST(PasswordBackoff, ATryDuringTheWaitIsRefusedWithHowLongToWait) {
  FakeClock clock;
  PasswordBackoff b(clock.source());
  fail_times(b, clock, 14);  // a wait of 256 s
  clock.now += 5500ms;
  auto refused = b.begin();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Other);
  EXPECT_EQ(refused.error().message,
            "Too many incorrect passwords. Try again in 4 minutes 11 seconds.");
  // A refused try is no failure of its own: the wait did not grow.
  EXPECT_EQ(b.failures(), 14);
  EXPECT_EQ(b.wait_left(), 250500ms);
}

TEST(PasswordBackoff, RefusalTexts) {
  const std::vector<std::pair<milliseconds, std::string>> cases = {
      {1ms, "1 second"},          {1000ms, "1 second"},   {1001ms, "2 seconds"},
      {42s, "42 seconds"},        {60s, "1 minute"},      {61s, "1 minute 1 second"},
      {250s, "4 minutes 10 seconds"}, {300s, "5 minutes"},
  };
  for (const auto& [wait, words] : cases)
    EXPECT_EQ(security::refusal_text(wait),
              "Too many incorrect passwords. Try again in " + words + ".");
}

TEST(PasswordBackoff, TheRightPasswordStartsTheCountAgain) {
  FakeClock clock;
  PasswordBackoff b(clock.source());
  fail_times(b, clock, 8);
  clock.now += b.wait_left();
  auto attempt = b.begin();
  ASSERT_TRUE(attempt);
  attempt->right();
  EXPECT_EQ(b.failures(), 0);
  // Five free failures again.
  fail_times(b, clock, 5);
  EXPECT_EQ(b.wait_left(), 0ms);
}

TEST(PasswordBackoff, TriesSentSideBySideCountBeforeTheyAreAnswered) {
  FakeClock clock;
  PasswordBackoff b(clock.source());
  fail_times(b, clock, 5);
  // The sixth try is under way; a seventh sent meanwhile is refused, not checked beside it.
  auto sixth = b.begin();
  ASSERT_TRUE(sixth);
  EXPECT_FALSE(b.begin());
  clock.now += 300ms;
  sixth->wrong();
  // The wait runs from the answer.
  EXPECT_EQ(b.wait_left(), 1s);
}

TEST(PasswordBackoff, ATryThatCheckedNothingDoesNotCount) {
  FakeClock clock;
  PasswordBackoff b(clock.source());
  fail_times(b, clock, 7);
  clock.now += b.wait_left() + 10s;
  { auto unchecked = b.begin(); }  // say, no password is set
  EXPECT_EQ(b.failures(), 7);
  EXPECT_EQ(b.wait_left(), 0ms);
}

class PasswordBackoffFile : public testing::Test {
 protected:
  std::filesystem::path file() const { return dir / ".password-backoff.json"; }
  TempDir dir;
  FakeClock clock;
};

TEST_F(PasswordBackoffFile, ARestartKeepsTheCountAndHoldsAWaitForAMinuteAtMost) {
  {
    PasswordBackoff before(clock.source());
    before.keep_in(file(), "companies/a application password");
    fail_times(before, clock, 14);  // a wait of 256 s
  }
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  clock.now += 2s;  // the program starts again
  PasswordBackoff after(clock.source());
  after.keep_in(file(), "companies/a application password");
  EXPECT_EQ(after.failures(), 14);
  EXPECT_EQ(after.wait_left(), 58s);  // a minute from the last failure, not 254 s
  clock.now += 58s;
  // The count went on: the next failure waits as the fifteenth does.
  ASSERT_TRUE(fail_once(after));
  EXPECT_EQ(after.wait_left(), 300s);

  // Another secret or company keeps its own count.
  PasswordBackoff other(clock.source());
  other.keep_in(file(), "companies/a encryption password");
  EXPECT_EQ(other.failures(), 0);
  EXPECT_EQ(other.wait_left(), 0ms);

  // The right password leaves nothing in the file.
  clock.now += after.wait_left();
  auto attempt = after.begin();
  ASSERT_TRUE(attempt);
  attempt->right();
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PasswordBackoffFile, AFailureRecordedAheadOfTheClockHoldsAMinuteAtMost) {
  {
    PasswordBackoff before(clock.source());
    before.keep_in(file(), "k");
    fail_times(before, clock, 20);
  }
  clock.now -= std::chrono::hours(3);  // the clock was set back before the start
  PasswordBackoff after(clock.source());
  after.keep_in(file(), "k");
  EXPECT_EQ(after.wait_left(), 60s);
  clock.now += 60s;
  EXPECT_EQ(after.wait_left(), 0ms);
}

TEST_F(PasswordBackoffFile, AnUnreadableFileCountsAsEmpty) {
  for (const char* text : {"", "not json", "[1,2]",
                           R"({"k": {"failures": "x", "last_failure": 1}})", R"({"k": 7})"}) {
    SCOPED_TRACE(text);
    std::ofstream(file()) << text;
    PasswordBackoff b(clock.source());
    b.keep_in(file(), "k");
    EXPECT_EQ(b.failures(), 0);
    EXPECT_EQ(b.wait_left(), 0ms);
  }
}

}  // namespace
}  // namespace velquorn::test
