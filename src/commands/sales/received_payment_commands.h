#pragma once
// Receive Payment: recording a customer's payment over its invoices, the payments list, removing
// a payment, the invoices that can take one, and returned checks with their undo.
#include "commands/command_header.h"
#include "common/error.h"

namespace velquorn {

void register_received_payment_commands(app::CommandTable& table);

}  // namespace velquorn
