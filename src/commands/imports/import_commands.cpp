/*
 * Binds the import commands to the data import service: describing what can be imported, parsing a
 * file, importing its rows or grouped documents, and keeping the saved profiles. Most entries
 * point straight at a service function; the few functions defined here forward a lookup, turn an
 * unknown type into a refusal, or tie a grouped import to its profile's stamp. The entries that
 * work on the database share one descriptor and all carry the admin mark.
 */
#include "commands/imports/import_commands.h"

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/database.h"

namespace velquorn {

namespace import_commands {

namespace dis = data_import_service;

Result<std::vector<dis::ImportEntityType>> get_import_entity_types() { return dis::import_entity_types(); }

Result<std::vector<dis::ImportTargetField>> get_import_target_fields(std::string entity_type) {
  auto fields = dis::import_target_fields(entity_type);
  // An unknown type is refused by name and not answered with an empty list, so the caller can tell
  // a wrong name from a type without fields.
  if (!fields)
    return fail(AppError::other(fmt::format("Unknown entity type: {}",
                                            unicode::echoed(entity_type))));
  return std::move(*fields);
}

Result<std::vector<dis::ImportTemplate>> get_import_templates() { return dis::import_templates(); }

Result<dis::GroupedImportResult> run_grouped_import(db::Database& db, std::string content,
                                                    dis::GroupedImportMapping grouping,
                                                    std::optional<std::int64_t> profile_id) {
  auto result = dis::import_grouped_documents(db, content, grouping);
  // A failed import returns before the stamp, so a profile is marked only by a run that succeeded:
  // with profile 7, an error leaves its stamp as it was.
  if (!result) return result;
  // The stamp only orders the saved profiles; a failure to write it changes nothing imported.
  if (profile_id) (void)dis::touch_import_profile(db, *profile_id);
  return result;
}

}  // namespace import_commands

void register_import_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ic = import_commands;
  const auto db = state<db::Database>("db");
  // The front door reads only what it is given, so it is answered on this machine even when the
  // company is hosted elsewhere.
  const app::Contract here{Area::none, Effect::local};
  // These first four entries take no database descriptor, which is what lets them keep the local
  // contract; one that came to need the books could not stay under it.
  table.add("get_import_entity_types", here, CommandKind::Async, &ic::get_import_entity_types);
  table.add("get_import_target_fields", here, CommandKind::Async, &ic::get_import_target_fields,
            arg<std::string>("entityType"));
  table.add("get_import_templates", here, CommandKind::Async, &ic::get_import_templates);
  table.add("parse_import_file", here, CommandKind::Async, &data_import_service::parse_import_file,
            arg<LongText>("content"));
  // An import brings records of every part of the books at once: the company's own business.
  table.add("execute_import",
            app::Contract{Area::books, Effect::write}.admin().long_running(),
            CommandKind::Async, &data_import_service::import_rows, db,
            arg<std::string>("entityType"), arg<LongText>("content"),
            arg<std::vector<data_import_service::ColumnMapping>>("mappings"));
  table.add("get_import_profiles", app::Contract{Area::books, Effect::read}.admin(), CommandKind::Async,
            &data_import_service::load_import_profiles, db);
  // Saving and deleting a profile both name `import_profiles` as the table they write, so a change
  // that makes either touch another table must be matched here.
  table.add("save_import_profile", app::Contract{Area::books, Effect::write}.admin().record("ProfileArgs").writes({.table = "import_profiles", .finish = Finish::none}), CommandKind::Async,
            &data_import_service::upsert_import_profile, db,
            arg<data_import_service::ImportProfile>("profile"));
  table.add("delete_import_profile", app::Contract{Area::books, Effect::write}.admin().record("IdArgs").writes({.table = "import_profiles", .finish = Finish::none}), CommandKind::Async,
            &data_import_service::delete_import_profile_row, db, arg<std::int64_t>("id"));
  table.add("check_import_profile_columns",
            app::Contract{Area::books, Effect::read}.admin(),
            CommandKind::Async,
            &data_import_service::check_import_profile_columns, db, arg<std::int64_t>("id"),
            arg<std::vector<std::string>>("headers"));
  table.add("preview_grouped_import", app::Contract{Area::books, Effect::read}.admin(), CommandKind::Async,
            &data_import_service::build_grouped_documents, db, arg<LongText>("content"),
            arg<data_import_service::GroupedImportMapping>("mapping"));
  // The run takes the same content and mapping as the preview above. `profileId` may be left out,
  // and the import then goes the same way with no profile stamped.
  table.add("run_grouped_import",
            app::Contract{Area::books, Effect::write}.admin().long_running(),
            CommandKind::Async,
            &ic::run_grouped_import, db, arg<LongText>("content"),
            arg<data_import_service::GroupedImportMapping>("mapping"),
            opt<std::int64_t>("profileId"));
}

}  // namespace velquorn
