#pragma once
// The host's rows made from the command table: each read or write whose contract routes it to a
// host, handed to the boundary with a call of the command for a remote session; and each command
// whose arguments an operation of the host's own reads (boundary::own_readings).
#include "app/command_table.h"

namespace velquorn::app {

// Hands the boundary the command-backed rows of a frozen table (once a process).
void install_host_rows(const CommandTable& table);

}  // namespace velquorn::app
