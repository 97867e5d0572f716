#pragma once
// The service item commands: list, read by id or by code, create, update and delete.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/catalog/service.h"
#include "services/catalog/service_item_service.h"

namespace velquorn {

void register_service_commands(app::CommandTable& table);

}  // namespace velquorn
