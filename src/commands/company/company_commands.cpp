/*
 * Registers the company commands and forwards each to the company service with the path of the
 * data root. Switching is the exception: after the service has recorded the choice, the handler
 * restarts the program.
 */
#include "commands/company/company_commands.h"

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "db/database.h"
#include "platform/restart.h"
#include "services/company/company_service.h"

namespace velquorn {

namespace company_commands {

Result<std::vector<CompanySummary>> list_companies(app::DataRoot& root) {
  return company_service::list_companies(root.path);
}

// The active directory is left unnamed because nothing here reads it, but the registration still
// binds it, so signature and binding must change together.
Result<CompanySummary> create_company(app::CompanyDir&, app::DataRoot& root, std::string name) {
  // The new company gets the built-in state tax tables; start-up seeds the open company through
  // the same function.
  return company_service::create_company(root.path, name, company_service::seed_default_data);
}

Status switch_company(app::DataRoot& root, std::string id) {
  auto changed = company_service::switch_company(root.path, id);
  // Two different questions: this tests whether the switch failed, the next line whether it
  // changed anything. Mixing them up would restart the program when the company is already open.
  if (!changed) return fail(changed.error());
  // Comes after the registry change, so the program starts again with the new choice already
  // recorded.
  if (*changed) platform::restart_program();
  return {};
}

// Takes the open database besides the data root, which deleting and switching do not.
Status rename_company(db::Database& db, app::DataRoot& root, std::string id, std::string name) {
  return company_service::rename_company(root.path, db, id, name);
}

Status delete_company(app::DataRoot& root, std::string id) {
  return company_service::delete_company(root.path, id);
}

}  // namespace company_commands

void register_company_commands(app::CommandTable& table) {
  using namespace registering;
  namespace cc = company_commands;
  // Area none and the local effect are the same for all five commands, whatever they change.
  table.add("list_companies", {Area::none, Effect::local}, CommandKind::Async, &cc::list_companies,
            state<app::DataRoot>("root"));
  table.add("create_company", {Area::none, Effect::local}, CommandKind::Async, &cc::create_company,
            state<app::CompanyDir>("activeDir"), state<app::DataRoot>("root"),
            arg<std::string>("name"));
  table.add("switch_company", {Area::none, Effect::local}, CommandKind::Async, &cc::switch_company,
            state<app::DataRoot>("root"), arg<std::string>("id"));
  table.add("rename_company", {Area::none, Effect::local}, CommandKind::Async, &cc::rename_company,
            state<db::Database>("db"), state<app::DataRoot>("root"), arg<std::string>("id"),
            arg<std::string>("name"));
  table.add("delete_company", {Area::none, Effect::local}, CommandKind::Async, &cc::delete_company,
            state<app::DataRoot>("root"), arg<std::string>("id"));
}

}  // namespace velquorn
