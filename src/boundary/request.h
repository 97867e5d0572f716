#pragma once
// One remote request inside the host, from the frame's body to the reply's body: read the
// request, find its operation, check the user's rights and the maintenance gate, run the handler
// with the user installed as the thread's audit user, and write the reply. The connection, the
// pairing re-check and the host password around it belong to the session that reads the frames.
#include <string>
#include <string_view>

#include "boundary/boundary_types.h"
#include "boundary/wire.h"

namespace velquorn::boundary {

// The outcome of one readable request (the session's `now` is the request's instant).
BoundaryResult answer(RemoteSession& session, wire::BoundaryRequest request);

// The reply body for a request body; an unreadable one is answered `invalid_request` with id 0.
std::string answer_request(RemoteSession& session, std::string_view body);

// Whether the maintenance gate applies to the operation at all.
bool maintenance_gate_applies(const BoundaryOperation& operation);

}  // namespace velquorn::boundary
