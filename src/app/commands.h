#pragma once
// The whole command table of the program, assembled from every command module.
#include "app/command_calls.h"

namespace velquorn::app {

// Adds every module's commands to `table` (which also installs the lock gate of the application
// lock's module, when that module is built in).
void register_all_commands(CommandTable& table);

// A frozen table of every command, ready for the dispatcher.
CommandTable build_command_table();

}  // namespace velquorn::app
