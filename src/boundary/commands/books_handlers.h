#pragma once
// The books operations whose host steps are not their command's.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::books {

// A custom report, run only when the caller may also read the area its source shows: the
// report builder's own grant would otherwise let a books reader see pay or invoices.
BoundaryResult run_custom_report(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::books
