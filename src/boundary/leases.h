#pragma once
// Record leases: the short hold a user takes on a document while editing it on a client, so the
// host can tell others it is being edited and refuse their changes to it. Holds live in memory
// with the open company and lapse 60 seconds after they were taken or last renewed.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "boundary/boundary_types.h"

namespace velquorn::boundary {

namespace commands {
// "{holder} is editing this record.", with the holder in the details.
BoundaryError record_busy_error(std::string_view holder);
}  // namespace commands

namespace leases {

inline constexpr std::chrono::seconds kLeaseTtl{60};
// Live holds one user may keep at once; beyond that a client is leaking them.
inline constexpr std::size_t kMaxLeasesPerUser = 64;

// The table's area when the session may hold leases on it: `invalid_args` for a table that is no
// document, `not_permitted` without the area's write grant (both with null details).
std::expected<Area, BoundaryError> check_lease_permission(const RemoteSession& session, std::string_view table);

// `record_busy` when another user holds a live lease on the row.
std::expected<void, BoundaryError> check_not_held_by_other(const RemoteSession& session, std::string_view table,
                                                           std::int64_t id);

// Removes every lease on `table` the session's user holds, live or expired; the ids removed.
std::vector<std::int64_t> release_own_leases_on_table(const RemoteSession& session, std::string_view table);

// The remote operations. Acquiring needs the row to exist (`not_found` otherwise); renewing and
// releasing do not look, so a hold on a row deleted meanwhile can still be let go.
BoundaryResult acquire_lease(RemoteSession& session, json args);
BoundaryResult renew_lease(RemoteSession& session, json args);
BoundaryResult release_lease(RemoteSession& session, json args);

}  // namespace leases
}  // namespace velquorn::boundary
