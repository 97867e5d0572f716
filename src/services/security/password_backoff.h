#pragma once
// Slowing down the guessing of a password. Each check of a password costs an Argon2id hash, but
// that alone still lets a guesser try one password after another without pause. After a few free
// failures every further failure makes the next try wait, twice as long each time up to a cap; a
// try during the wait is refused at once, without looking at the password, so guessing in the
// wait gains nothing. The right password ends it.
//
// The count lives in memory, and in a small file of the data root as well: the program restarts
// itself (switching company) and can be killed and started again, and neither may wipe the slate
// clean. A restarted program holds a wait it finds in the file for at most a minute, so a stale
// file or a clock set wrong cannot shut its user out for long; the count itself carries on, and
// the next failure waits as long as it would have.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/error.h"

namespace velquorn::security {

struct BackoffRule {
  int free_failures = 5;
  std::chrono::seconds first_wait{1};
  std::chrono::seconds longest_wait{300};
  std::chrono::seconds longest_wait_after_restart{60};
};

// The file in the data root that carries the counts over a restart (mode 0600).
inline constexpr std::string_view kPasswordBackoffFile = ".password-backoff.json";

// "Too many incorrect passwords. Try again in 4 minutes 10 seconds." for a wait (whole seconds,
// rounded up).
std::string refusal_text(std::chrono::milliseconds wait);

class PasswordBackoff {
  struct State {
    int failures = 0;
    clock::TimePoint last{};                   // the latest failure
    std::optional<clock::TimePoint> cut_at{};  // a wait taken up at start ends no later than this
  };

 public:
  using Now = std::function<clock::TimePoint()>;

  explicit PasswordBackoff(Now now = clock::now, BackoffRule rule = {});
  PasswordBackoff(const PasswordBackoff&) = delete;
  PasswordBackoff& operator=(const PasswordBackoff&) = delete;

  // Keeps the count in `file` under `key` from now on, taking up what the file holds for `key`
  // (its wait cut to the rule's longest after a restart). A file that cannot be read counts as
  // empty; one that cannot be written leaves the count in memory only.
  void keep_in(std::filesystem::path file, std::string key);

  // One try of the password, admitted by begin(). It counts as a failure from the moment it is
  // admitted, so that tries sent side by side cannot all slip in before the first is answered.
  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt& operator=(Attempt&&) = delete;
    ~Attempt();
    // The password was right: the count starts again from nothing.
    void right();
    // The password was wrong: the failure stands, timed now.
    void wrong();
    // Destroyed unsettled: the password could not be checked (nothing set, an unreadable row),
    // and the try does not count.

   private:
    friend class PasswordBackoff;
    Attempt(PasswordBackoff& owner, const State& before) : owner_(&owner), before_(before) {}
    PasswordBackoff* owner_;
    State before_;  // the count as it was when the try was admitted
  };

  // Admits a try, or refuses it (refusal_text, the Other kind) while a wait runs.
  Result<Attempt> begin();

  // How long a try must still wait; zero when it may go ahead.
  std::chrono::milliseconds wait_left() const;
  int failures() const;

 private:
  enum class Outcome { Right, Wrong, Unchecked };
  std::chrono::milliseconds wait_left_locked(clock::TimePoint now) const;
  void settle(Outcome outcome, const State& before);
  void persist_locked() const;

  Now now_;
  BackoffRule rule_;
  mutable std::mutex mutex_;
  State state_;
  std::filesystem::path file_;
  std::string key_;
};

}  // namespace velquorn::security
