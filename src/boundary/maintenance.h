#pragma once
// Maintenance mode: an administrator closes the hosted books so that other remote users can look
// but not change anything, take leases or renew them. Kept in memory with the open company; it
// stays on when its holder disconnects, until an administrator leaves it.
#include <optional>
#include <string>

#include "boundary/boundary_types.h"

namespace velquorn::boundary::maintenance {

// The holder's display name while another user (by id) holds maintenance mode; none while it is
// off or the session's own user holds it. The request loop's gate asks this.
std::optional<std::string> held_by_other(CompanyHostRecords& host, const RemoteSession& session);

// Turns maintenance mode off, whoever holds it, and announces it when it was on: the remote
// operation's way out and the host's own "reopen the books".
void reopen(CompanyHostRecords& host);

// The remote operations.
BoundaryResult enter_maintenance(RemoteSession& session, json args);
BoundaryResult leave_maintenance(RemoteSession& session, json args);
BoundaryResult describe(RemoteSession& session, json args);

}  // namespace velquorn::boundary::maintenance
