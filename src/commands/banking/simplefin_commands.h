#pragma once
// The bank feed's commands: the connection, the account mappings and the synchronisation.
#include "commands/command_header.h"

namespace velquorn {
void register_simplefin_commands(app::CommandTable& table);
}
