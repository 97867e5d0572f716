#pragma once
// The Web Connector commands: reading a .qwc file, the connections and their runs.
#include "commands/command_header.h"

namespace velquorn {
void register_qbwc_commands(app::CommandTable& table);
}
