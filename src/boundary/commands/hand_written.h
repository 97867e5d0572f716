#pragma once
// The command-backed rows whose operation is written by hand, because what the host answers is
// not what the page's command answers: each is registered here under its operation's name, and
// the binder runs every other row.
#include <string_view>

#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands {

// The handler written for the operation, or none.
OperationHandler hand_written_handler(std::string_view operation);

}  // namespace velquorn::boundary::commands
