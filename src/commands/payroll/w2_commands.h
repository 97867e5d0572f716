#pragma once
// Year-end W-2 and 1099-NEC work: the W-2 data, the employees' W-2 copies and the contractors'
// 1099-NEC copies as PDF files, the electronic wage file (EFW2) and the register of filing files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/payroll/w2.h"

namespace velquorn {

void register_w2_commands(app::CommandTable& table);

namespace w2_commands {

// With `fullSsns` true (the official W-2) a number that cannot be opened refuses the report.
Result<models::W2Report> get_w2_report(db::Database& db, security::SessionKey& key,
                                       std::int32_t tax_year, std::optional<bool> full_ssns);
Status save_w2_pdf(db::Database& db, security::SessionKey& key, std::int32_t year,
                   std::string file_path);
Status save_1099nec_pdf(db::Database& db, security::SessionKey& key, std::int32_t year,
                        std::string file_path);
Result<models::Efw2Result> save_efw2_file(db::Database& db, security::SessionKey& key,
                                          std::int32_t year, models::Efw2Options options,
                                          std::string file_path);

}  // namespace w2_commands
}  // namespace velquorn
