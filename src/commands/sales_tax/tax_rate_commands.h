#pragma once
// The sales tax rate commands: the active rates, creating one and saving one.
#include <cstdint>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/sales_tax/tax_rate_service.h"

namespace velquorn {

void register_tax_rate_commands(app::CommandTable& table);

}  // namespace velquorn
