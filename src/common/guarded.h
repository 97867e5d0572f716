#pragma once
// A value shared between threads behind one lock.
#include <functional>
#include <mutex>
#include <utility>

namespace velquorn {

// A value behind one plain (not re-entrant) lock. `with` holds the lock for the whole call, so a
// caller can read, decide and write without another thread slipping in between.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard guard(mutex_);
    return std::invoke(std::forward<F>(f), value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard guard(mutex_);
    return std::invoke(std::forward<F>(f), std::as_const(value_));
  }
  // A copy of the value, taken under the lock.
  T get() const {
    std::lock_guard guard(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard guard(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace velquorn
