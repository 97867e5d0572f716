#pragma once
// The payroll operations whose host steps are not their command's: the employees' Social
// Security and bank numbers taken out of the record and stored behind the host-locked gate, the
// documents and files that carry those numbers out (each gated on what is stored and audited as
// an export), the printed paychecks whose numbers stand or fall with their document, and the
// writes that find or refuse by what is stored.
#include <cstddef>

#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::payroll {

// The employee without its numbers through the services, the numbers checked first and stored
// encrypted beside it in the same write.
BoundaryResult create_employee(RemoteSession& session, json args);
BoundaryResult update_employee(RemoteSession& session, json args);

// A new offset account number passes the host-locked gate; the reply never carries it.
BoundaryResult save_direct_deposit_settings(RemoteSession& session, json args);

// Without full numbers, each number shortened to its last four digits; with them, only for a
// payroll writer, gated on the stored numbers and audited as an export.
BoundaryResult get_w2_report(RemoteSession& session, json args);


}  // namespace velquorn::boundary::commands::payroll
