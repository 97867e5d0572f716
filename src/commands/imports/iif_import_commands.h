#pragma once
// The IIF import commands: the preview (a dry run that writes nothing) and the run.
#include <string>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/imports/iif_import_service.h"

namespace velquorn {

void register_iif_import_commands(app::CommandTable& table);

namespace iif_import_commands {

Result<JsonTextOf<iif_import_service::IifPreview>> preview_iif_import(
    db::Database& db, std::string content, iif_import_service::IifImportOptions options);

}  // namespace iif_import_commands
}  // namespace velquorn
