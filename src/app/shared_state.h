#pragma once
// The shared state objects that commands receive besides the company database. Each lives for the
// whole process; set-up registers one of each (see app/setup.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/guarded.h"
#include "services/security/session_secrets.h"

namespace velquorn::boundary {
struct RunningHost;
}
namespace velquorn::db {
class Database;
}
namespace velquorn::net {
struct HostConnection;
}

namespace velquorn::app {

// The session secrets live with the security services, which read them; commands and set-up
// name them here as before.
using ::velquorn::Guarded;
using ::velquorn::security::AuthSession;
using ::velquorn::security::SessionKey;

// The host this installation runs on the local network; empty while not hosting. Commands of the
// hosting family receive it as `state`.
struct HostState : Guarded<std::shared_ptr<boundary::RunningHost>> {
  HostState() = default;
  explicit HostState(std::shared_ptr<db::Database> company,
                     std::shared_ptr<const SessionKey> host_key = nullptr)
      : company(std::move(company)), host_key(std::move(host_key)) {}
  // The company a start serves: the one this process has open.
  const std::shared_ptr<db::Database> company;
  // This machine's encryption password holder: remote requests encrypt and decrypt with what the
  // host's own user unlocked, on the session threads as on the page's.
  const std::shared_ptr<const SessionKey> host_key;
  // Made at each start of hosting, and kept while it runs: what the sessions call after each
  // request (how long the call took, how many bytes it answered). Set-up makes it give memory back
  // after a large request, as the page's commands do; unset, nothing is called.
  using AfterRequest = std::function<void(std::chrono::steady_clock::duration, std::size_t)>;
  std::function<AfterRequest()> make_after_request;
};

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
