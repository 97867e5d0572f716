#pragma once
// Make Deposit: what waits in Undeposited Funds, making, reading, listing and deleting deposits.
#include "commands/command_header.h"
#include "common/error.h"

namespace velquorn {

void register_deposit_commands(app::CommandTable& table);

}  // namespace velquorn
