#include "commands/imports/iif_import_commands.h"

#include "app/command_table.h"
#include "db/database.h"

namespace velquorn {

void register_iif_import_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  const auto db = state<db::Database>("db");
  table.add("preview_iif_import", app::Contract{Area::books, Effect::read}.admin(), CommandKind::Async,
            &iif_import_service::build_iif_preview, db, arg<LongText>("content"),
            arg<iif_import_service::IifImportOptions>("options"));
  table.add("run_iif_import",
            app::Contract{Area::books, Effect::write}.admin().long_running(),
            CommandKind::Async,
            &iif_import_service::import_iif_file, db, arg<LongText>("content"),
            arg<iif_import_service::IifImportOptions>("options"));
}

}  // namespace velquorn
