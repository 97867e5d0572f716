#pragma once
// The online-payment commands: the payment settings, the payment links of an invoice, and the
// making and checking of a card-payment link at the payment server.
#include "commands/command_header.h"

namespace velquorn {

void register_payment_commands(app::CommandTable& table);

}  // namespace velquorn
