#pragma once
// The driving log's commands: trips and their approval, rates per mile, vehicles, the totals over
// trips, and paying trips back.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/mileage/mileage.h"

namespace velquorn {

void register_mileage_commands(app::CommandTable& table);

}  // namespace velquorn
