#pragma once
// The bank feed's commands: the connection, the account mappings and the synchronisation.
namespace velquorn::app {
class CommandTable;
}

namespace velquorn {
void register_simplefin_commands(app::CommandTable& table);
}
