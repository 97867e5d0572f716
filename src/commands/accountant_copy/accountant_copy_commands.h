#pragma once
// The accountant's copy commands: making a sealed copy of the books, looking at one and opening it
// as a company (which restarts the program into it), and the suggested passphrase.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/accountant_copy/accountant_file.h"
#include "services/accountant_copy/accountant_import_service.h"

namespace velquorn::app {
struct CompanyDir;
struct DataRoot;
}  // namespace velquorn::app

namespace velquorn {

void register_accountant_copy_commands(app::CommandTable& table);

namespace accountant_copy_commands {

using accountant_file::Manifest;

Result<Manifest> export_accountant_copy(app::CompanyDir& dir, db::Database& db, std::string path,
                                        std::string passphrase);
// Replies only on a failure: on success the program restarts into the new company.
Status open_accountant_copy(app::CompanyDir& active_dir, app::DataRoot& root, std::string path,
                            std::string passphrase);
Result<std::string> suggest_accountant_passphrase();

Result<accountant_file::ChangesManifest> export_accountant_changes(db::Database& db,
                                                                   std::string path,
                                                                   std::string passphrase);
Result<accountant_import_service::ChangesPreview> preview_accountant_changes(
    db::Database& db, std::string path, std::string passphrase);
Result<std::vector<std::int64_t>> import_accountant_changes(db::Database& db, std::string path,
                                                            std::string passphrase);

}  // namespace accountant_copy_commands
}  // namespace velquorn
