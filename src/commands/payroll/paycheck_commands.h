#pragma once
// Printed paychecks: printing a run's checks to a file (numbered, posted and copied in one
// change), saving or showing a printed check again, and reissuing a check under a new number.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/payroll/paycheck_printing.h"

namespace velquorn {

void register_paycheck_commands(app::CommandTable& table);

namespace paycheck_commands {

// The file and the books stand or fall together: the PDF is written beside the chosen path, the
// numbers, lines and copies are recorded in the transaction, the file is renamed into place just
// before COMMIT, and any failure (COMMIT's included) removes it again.
Status save_paycheck_pdf(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                         std::string file_path);
Status preview_paycheck_pdf(platform::Platform& platform, db::Database& db,
                            std::int64_t pay_run_id, std::int64_t employee_id);

}  // namespace paycheck_commands
}  // namespace velquorn
