#pragma once
// Calls whose caller has gone. A long operation (an import, its preview) runs in steps; when the
// page that asked for it is gone (the loopback client closed its connection, the window dropped
// the call) there is nobody left to read the answer, so it stops at its next step instead of
// holding the company file to the end. Whatever a finished step committed stays, as it would if
// that step had been the last; the step that sees the flag writes nothing.
//
// The one who delivers a call makes a Flag and raises it when the caller goes; the dispatcher
// installs the flag of the call a worker runs (CallScope), and the operation asks `check()` at the
// top of each step. A thread running no call has no flag: its checks always pass.
#include <atomic>
#include <memory>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace velquorn::abandon {

using Flag = std::shared_ptr<std::atomic<bool>>;

inline Flag make_flag() { return std::make_shared<std::atomic<bool>>(false); }

namespace detail {
inline thread_local Flag current;
}

// The flag of the call this thread runs, for the scope's life (nested scopes restore the outer).
class CallScope {
 public:
  explicit CallScope(Flag flag) : previous_(std::exchange(detail::current, std::move(flag))) {}
  ~CallScope() { detail::current = std::move(previous_); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  Flag previous_;
};

inline constexpr std::string_view kStopped =
    "Stopped before the end: whoever asked for it is no longer waiting for the answer.";

// True once the caller of the call this thread runs has gone.
inline bool caller_gone() {
  return detail::current && detail::current->load(std::memory_order_relaxed);
}

// The refusal that ends a long operation at its next step once its caller has gone.
inline Result<void> check() {
  if (caller_gone()) return fail(AppError::other(std::string(kStopped)));
  return {};
}

}  // namespace velquorn::abandon
