#pragma once
// The company commands: list, create, rename, switch (which restarts the program) and delete the
// companies of this installation. They always act on this machine's companies, also while the
// page works in a hosted company, and their refusals are plain sentences.
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/company/company_registry_service.h"

namespace velquorn::app {
class CommandTable;
struct CompanyDir;
struct DataRoot;
}  // namespace velquorn::app

namespace velquorn {

void register_company_commands(app::CommandTable& table);

namespace company_commands {

using company_registry_service::CompanySummary;

Result<std::vector<CompanySummary>> list_companies(app::DataRoot& root);
Result<CompanySummary> create_company(app::CompanyDir& active_dir, app::DataRoot& root,
                                      std::string name);
// Null when the company is already the active one; otherwise the registry is changed, the reply
// goes out and the program restarts into the chosen company.
Status switch_company(app::DataRoot& root, std::string id);
Status rename_company(db::Database& db, app::DataRoot& root, std::string id, std::string name);
Status delete_company(app::DataRoot& root, std::string id);

}  // namespace company_commands
}  // namespace velquorn
