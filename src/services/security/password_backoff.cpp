#include "services/security/password_backoff.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/json.h"

namespace velquorn::security {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Both secrets keep their counts in the one file: its read, change and write go one at a time.
std::mutex& file_mutex() {
  static std::mutex m;
  return m;
}

json read_counts(const std::filesystem::path& file) {
  auto text = file_io::read_whole_file(file, {.follow_links = false, .max_bytes = 64 * 1024});
  if (!text) return json::object();
  json doc = json::parse(*text, nullptr, false);
  return doc.is_object() ? doc : json::object();
}

std::int64_t epoch_seconds(clock::TimePoint t) {
  return std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
}

std::string count_of(std::int64_t n, std::string_view unit) {
  return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s");
}

}  // namespace

std::string refusal_text(milliseconds wait) {
  const std::int64_t total = std::max<std::int64_t>(1, (wait.count() + 999) / 1000);
  const std::int64_t minutes = total / 60, secs = total % 60;
  std::string when;
  if (minutes > 0) when = count_of(minutes, "minute");
  if (secs > 0) when += (when.empty() ? "" : " ") + count_of(secs, "second");
  return fmt::format("Too many incorrect passwords. Try again in {}.", when);
}

PasswordBackoff::PasswordBackoff(Now now, BackoffRule rule) : now_(std::move(now)), rule_(rule) {}

void PasswordBackoff::keep_in(std::filesystem::path file, std::string key) {
  std::lock_guard g(mutex_);
  file_ = std::move(file);
  key_ = std::move(key);
  json entry;
  {
    std::lock_guard f(file_mutex());
    entry = read_counts(file_).value(key_, json());
  }
  const auto failures = entry.is_object() ? entry.value("failures", json()) : json();
  const auto last = entry.is_object() ? entry.value("last_failure", json()) : json();
  if (!failures.is_number_integer() || !last.is_number_integer()) return;
  const auto now = now_();
  state_.failures =
      static_cast<int>(std::clamp<std::int64_t>(failures.get<std::int64_t>(), 0, 1'000'000));
  // Within the clock's range (up to the year 2262), whatever the file says.
  state_.last = clock::TimePoint{
      seconds{std::clamp<std::int64_t>(last.get<std::int64_t>(), 0, 9'000'000'000)}};
  // From the failure, or from now should the recorded failure lie ahead (the clock went back).
  state_.cut_at = std::min(state_.last, now) + rule_.longest_wait_after_restart;
}

PasswordBackoff::Attempt::Attempt(Attempt&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), before_(other.before_) {}

PasswordBackoff::Attempt::~Attempt() {
  if (owner_) owner_->settle(Outcome::Unchecked, before_);
}

void PasswordBackoff::Attempt::right() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->settle(Outcome::Right, before_);
}

void PasswordBackoff::Attempt::wrong() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->settle(Outcome::Wrong, before_);
}

Result<PasswordBackoff::Attempt> PasswordBackoff::begin() {
  std::lock_guard g(mutex_);
  const auto now = now_();
  if (const auto left = wait_left_locked(now); left > milliseconds::zero())
    return fail(AppError::other(refusal_text(left)));
  Attempt attempt(*this, state_);
  ++state_.failures;
  state_.last = now;
  state_.cut_at.reset();
  persist_locked();
  return attempt;
}

std::chrono::milliseconds PasswordBackoff::wait_left() const {
  std::lock_guard g(mutex_);
  return wait_left_locked(now_());
}

int PasswordBackoff::failures() const {
  std::lock_guard g(mutex_);
  return state_.failures;
}

milliseconds PasswordBackoff::wait_left_locked(clock::TimePoint now) const {
  const int beyond = state_.failures - rule_.free_failures;
  if (beyond <= 0) return milliseconds::zero();
  // Doubling from the first wait; past 2^20 times it every cap in use is long reached.
  const auto doubled = rule_.first_wait * (std::int64_t{1} << std::min(beyond - 1, 20));
  const auto wait = std::min<seconds>(doubled, rule_.longest_wait);
  auto end = state_.last + wait;
  if (state_.cut_at) end = std::min(end, *state_.cut_at);
  const auto left = std::chrono::duration_cast<milliseconds>(end - now);
  if (left <= milliseconds::zero()) return milliseconds::zero();
  // Never longer than the longest wait, whatever the clock did since the failure.
  return std::min<milliseconds>(left, rule_.longest_wait);
}

void PasswordBackoff::settle(Outcome outcome, const State& before) {
  std::lock_guard g(mutex_);
  switch (outcome) {
    case Outcome::Right: state_ = {}; break;
    case Outcome::Wrong: state_.last = now_(); break;
    case Outcome::Unchecked:
      // As if the try had never been made; should other tries have come and gone meanwhile,
      // only its own count is taken back.
      if (state_.failures == before.failures + 1) state_ = before;
      else if (state_.failures > 0) --state_.failures;
      break;
  }
  persist_locked();
}

void PasswordBackoff::persist_locked() const {
  if (file_.empty()) return;
  std::lock_guard f(file_mutex());
  json doc = read_counts(file_);
  if (state_.failures > 0)
    doc[key_] = json{{"failures", state_.failures}, {"last_failure", epoch_seconds(state_.last)}};
  else
    doc.erase(key_);
  // Should the file not be written, the count still holds in memory for this run.
  if (doc.empty())
    ::unlink(file_.c_str());
  else
    (void)file_io::replace_private_file(file_, doc.dump());
}

}  // namespace velquorn::security
