#pragma once
// The Web Connector commands: reading a .qwc file, the connections and their runs.
namespace velquorn::app {
class CommandTable;
}

namespace velquorn {
void register_qbwc_commands(app::CommandTable& table);
}
