/*
 * Binds the commands for managing the hosted company's users to the user service. Each entry pairs
 * a command name with a function, a contract and the descriptors that fill the function's
 * parameters in order, so a call goes to the service without further checks here. Listing alone
 * passes through a small forwarding function.
 */
#include "commands/hosting/company_user_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace company_user_commands {

namespace cus = company_user_service;

Result<std::vector<cus::CompanyUser>> list_company_users(db::Database& db) { return cus::load_users(db); }

}  // namespace company_user_commands

void register_company_user_commands(app::CommandTable& table) {
  using namespace registering;
  namespace cc = company_user_commands;
  const auto db = state<db::Database>("db");
  // Who may sign in to the host belongs to no area of the books.
  const app::Contract reads{Area::none, Effect::read};
  // Creating a user or changing one's grants, active flag or password counts as a write; only the
  // listing is registered as a read.
  const app::Contract writes{Area::none, Effect::write};
  using Grants = std::vector<company_user_service::GrantRecord>;
  table.add("list_company_users", reads.here(), CommandKind::Sync, &cc::list_company_users, db);
  table.add("create_company_user", writes.here(), CommandKind::Sync, &company_user_service::insert_user, db,
            arg<std::string>("login"), arg<std::string>("displayName"), arg<std::string>("password"),
            arg<bool>("isAdmin"), arg<Grants>("grants"));
  // The administrator flag and the grants travel in one call, so the service receives a user's
  // rights as a whole and not as separate changes.
  table.add("set_company_user_grants", writes.here(), CommandKind::Sync,
            &company_user_service::replace_user_grants, db,
            arg<std::int64_t>("userId"), arg<bool>("isAdmin"), arg<Grants>("grants"));
  table.add("set_company_user_active", writes.here(), CommandKind::Sync,
            &company_user_service::update_user_active, db,
            arg<std::int64_t>("userId"), arg<bool>("isActive"));
  table.add("change_company_user_password",
            writes.here(),
            CommandKind::Sync, &company_user_service::update_user_password, db,
            arg<std::int64_t>("userId"), arg<std::string>("newPassword"));
}

}  // namespace velquorn
