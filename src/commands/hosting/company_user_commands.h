#pragma once
// The host page's own management of the hosted company's users. The page at the host machine
// needs no sign-in: this is how the first administrator is made, and how one is restored.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/hosting/company_user_service.h"

namespace velquorn {

void register_company_user_commands(app::CommandTable& table);

namespace company_user_commands {

Result<std::vector<company_user_service::CompanyUser>> list_company_users(db::Database& db);

}  // namespace company_user_commands
}  // namespace velquorn
