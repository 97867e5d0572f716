#pragma once
// The reference data every signed-in user's documents need, whatever the user's grants: the
// company settings, the jurisdictions, the classes and the locations, read through the same services as the host page's commands of the same names.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::lookups {

BoundaryResult get_company_settings(RemoteSession& session, json args);
BoundaryResult get_tax_jurisdictions(RemoteSession& session, json args);
BoundaryResult get_classes(RemoteSession& session, json args);
BoundaryResult get_locations(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::lookups
