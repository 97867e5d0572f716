#pragma once
// The e-mail settings, templates and log commands of the page.
#include "commands/command_header.h"

namespace velquorn {
void register_email_commands(app::CommandTable& table);
}
