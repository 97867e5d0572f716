#pragma once
// The e-mail settings, templates and log commands of the page.
namespace velquorn::app {
class CommandTable;
}

namespace velquorn {
void register_email_commands(app::CommandTable& table);
}
