#pragma once
// Sales receipts: recording a cash sale, its next number, reading, listing and voiding one.
#include "commands/command_header.h"
#include "common/error.h"

namespace velquorn {

void register_sales_receipt_commands(app::CommandTable& table);

}  // namespace velquorn
