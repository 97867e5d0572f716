#pragma once
// The class and location commands: the class list with each class's place in the tree, the
// location list, and reading, creating, saving and deleting one class or location, each the
// tracking service's function of its kind.
#include "commands/command_header.h"

namespace velquorn {

void register_tracking_commands(app::CommandTable& table);

}  // namespace velquorn
