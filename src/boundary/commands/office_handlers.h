#pragma once
// The office operations whose host steps are not their command's: what they finish or announce
// is a row the service made or found, more than one row, or a rule of the host's own.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::office {

// The settings saved with the stored logo kept (a client names no file of the host's), then
// announced; the reply is the settings as stored.
BoundaryResult update_company_settings(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::office
