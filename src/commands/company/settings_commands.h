#pragma once
// The settings commands: the company's settings, the invoice wording, the logo preview and the
// application settings. The saving commands are refused in an
// accountant's copy by their contract.
#include "commands/command_header.h"
#include "common/error.h"
#include "models/company/company_settings.h"

namespace velquorn {

void register_settings_commands(app::CommandTable& table);

namespace settings_commands {

// The 36 fields of the settings record, then `accountant_copy_of`: the marker ("{business},
// exported {time}") when the open company is an accountant's copy, else null, which the shell
// reads at start for its review-only banner.
Result<models::CompanySettingsReply> get_company_settings(db::Database& db);
Result<models::CompanySettingsReply> update_company_settings(db::Database& db, models::CompanySettings settings);

}  // namespace settings_commands
}  // namespace velquorn
