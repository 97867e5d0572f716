#pragma once
// Credits: customer credit memos (issue, list, read, print, apply, refund, void), bad-debt
// write-offs and an invoice's credits, and vendor credits and prepayments (issue, list, refund,
// apply, void).
#include "commands/command_header.h"
#include "common/error.h"

namespace velquorn {

void register_credit_commands(app::CommandTable& table);

}  // namespace velquorn
