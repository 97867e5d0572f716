#pragma once
// The federal payroll returns prepared from recorded payroll (Form 941 with its adjustments and
// draft, Forms 943/944 and 940 with their drafts), the e-file count of a tax year, and the notice
// of withholding moved out of other deductions with its by-hand split.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/payroll/federal_returns.h"

namespace velquorn {

void register_tax_form_commands(app::CommandTable& table);

namespace tax_form_commands {

Status save_form_941_pdf(db::Database& db, std::int32_t year, std::int32_t quarter,
                         std::string file_path);
Status save_form_94x_pdf(db::Database& db, std::int32_t year, std::string form_name,
                         std::string file_path);
Status save_form_940_pdf(db::Database& db, std::int32_t year, std::string file_path);

}  // namespace tax_form_commands
}  // namespace velquorn
