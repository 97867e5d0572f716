#pragma once
// Direct deposit: the origination settings, the employees with bank details, prenote files, a
// pay run's preview and file, taking a file back, clearing an employee's bank details.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/payroll/direct_deposit.h"

namespace velquorn {

void register_direct_deposit_commands(app::CommandTable& table);

namespace direct_deposit_commands {

Result<std::vector<models::DirectDepositFile>> get_prenote_files(db::Database& db);
Result<models::DirectDepositFile> create_prenote_file(db::Database& db, security::SessionKey& key,
                                                      std::vector<std::int64_t> employee_ids,
                                                      std::string effective_date,
                                                      std::string file_path);
Result<models::DirectDepositFile> create_direct_deposit_file(db::Database& db,
                                                             security::SessionKey& key,
                                                             models::DirectDepositRequest request,
                                                             std::string file_path);

}  // namespace direct_deposit_commands
}  // namespace velquorn
