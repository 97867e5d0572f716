#pragma once
// The shared state objects that commands receive besides the company database. Each lives for the
// whole process; set-up registers one of each (see app/setup.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velquorn::boundary {
struct RunningHost;
}
namespace velquorn::net {
struct HostConnection;
}

namespace velquorn::app {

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

// The encryption password entered during this run, in memory only; empty until it is verified,
// enabled or changed. Commands receive it as `sessionKey`.
struct SessionKey : Guarded<std::optional<std::string>> {};

// True once the application password was entered in this run, false again after a lock.
// Commands receive it as `session`.
struct AuthSession : Guarded<bool> {};

// The host this installation runs on the local network; empty while not hosting. Commands of the
// hosting family receive it as `state`.
struct HostState : Guarded<std::shared_ptr<boundary::RunningHost>> {};

// This machine's signed-in connection to a host, and the id of its next request.
struct ClientSlot {
  std::shared_ptr<net::HostConnection> connection;  // empty while not connected
  std::uint64_t next_request_id = 1;
};
// Commands of the client family receive it as `state`.
struct ClientState : Guarded<ClientSlot> {};

// The active company's folder (holding "accounting.db", "attachments", "receipts", "backups"),
// fixed for the process. Commands receive it as `appDataDir`, `dataDir` or `activeDir`.
struct CompanyDir {
  const std::filesystem::path path;
};

// The per-user data root (holding "companies.json" and "companies"), fixed for the process.
// Commands receive it as `root`.
struct DataRoot {
  const std::filesystem::path path;
};

}  // namespace velquorn::app
