#include "commands/imports/iif_import_commands.h"

#include <utility>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace iif_import_commands {

// The preview is written as its reply's text, taking the file's text by move so no second copy
// of it stays beside the rows.
Result<JsonTextOf<iif_import_service::IifPreview>> preview_iif_import(
    db::Database& db, std::string content, iif_import_service::IifImportOptions options) {
  return iif_import_service::iif_preview_text(db, std::move(content), options);
}

}  // namespace iif_import_commands

void register_iif_import_commands(app::CommandTable& table) {
  using namespace registering;
  const auto db = state<db::Database>("db");
  table.add("preview_iif_import", app::Contract{Area::books, Effect::read}.admin(), CommandKind::Async,
            &iif_import_commands::preview_iif_import, db, arg<LongText>("content"),
            arg<iif_import_service::IifImportOptions>("options"));
  table.add("run_iif_import",
            app::Contract{Area::books, Effect::write}.admin().long_running(),
            CommandKind::Async,
            &iif_import_service::import_iif_text, db, arg<LongText>("content"),
            arg<iif_import_service::IifImportOptions>("options"));
}

}  // namespace velquorn
