#pragma once
// The machines paired with the host and the host's access log, as the host's page sees them
// (listing, renaming and revoking machines, reading the log) and as the host's sessions need
// them (recording a machine that paired, finding a machine by its token hash, noting its sign-in,
// and the revocation check before each request). The log's lines are written by
// boundary/access_log.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/hosting/hosting.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::paired_device_service {

// A machine's name is kept to this many characters, whoever gives it.
inline constexpr std::size_t kMaxDeviceNameChars = 100;
// The name stored for a machine that paired without one.
inline constexpr std::string_view kUnnamedDevice = "Unnamed device";

using models::AccessLogEntry;
using models::PairedDevice;

// A machine's name as stored: trimmed of white space at both ends and cut to
// kMaxDeviceNameChars characters; empty when nothing is left.
std::string stored_device_name(std::string_view name);

// ---- The host's page ------------------------------------------------------------------------

// Every machine, revoked ones too, newest pairing first (equal times by descending id).
Result<std::vector<PairedDevice>> list_paired_devices(db::Database& db);

// Marks the machine revoked (again, when it already is). An id no row has: "That device is not
// in the list." (kind Other: a plain sentence).
Status revoke_device(db::Database& db, std::int64_t id);

// Renames the machine to the stored form of `name`. Nothing left after trimming: "A device needs
// a name.", checked before the database is touched; an id no row has as for revoke_device.
Status rename_device(db::Database& db, std::int64_t id, std::string_view name);

// The newest lines of the access log: 50 without a limit, else the limit clamped to 1..500.
inline constexpr std::int64_t kDefaultAccessLogLines = 50;
inline constexpr std::int64_t kMostAccessLogLines = 500;
std::int64_t access_log_limit(std::optional<std::int64_t> limit);
Result<std::vector<AccessLogEntry>> list_access_log(db::Database& db, std::optional<std::int64_t> limit);

// ---- The host's sessions --------------------------------------------------------------------

// Records a machine that has just paired and answers its row id. The name is stored by
// `stored_device_name`, kUnnamedDevice when nothing is left; `token_hash` is the 64 lower-case
// hex digits of the token's hash. A hash already stored fails on the unique column.
Result<std::int64_t> insert_paired_device(db::Database& db, std::string_view device_name, std::string_view token_hash);

// The machine whose token has this hash, revoked or not; none when no row has it.
struct DeviceStanding {
  std::int64_t id = 0;
  std::string device_name;
  bool revoked = false;
};
Result<std::optional<DeviceStanding>> find_device_by_token_hash(db::Database& db, std::string_view token_hash);

// Whether the machine may no longer send requests: revoked, or its row is gone.
Result<bool> device_revoked(db::Database& db, std::int64_t id);

// Notes a sign-in from the machine (`last_seen_at` becomes the database's current time).
Status mark_device_seen(db::Database& db, std::int64_t id);

}  // namespace velquorn::paired_device_service
