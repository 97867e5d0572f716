#pragma once
// An employee's pay statement for a run: e-mailed, saved to a chosen file, or as bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "services/mail/email_service.h"

namespace velquorn {

void register_pay_stub_commands(app::CommandTable& table);

namespace pay_stub_commands {

Result<email_service::EmailResult> email_pay_stub(db::Database& db, security::SessionKey& key,
                                                  std::int64_t pay_run_id, std::int64_t employee_id);
Status save_pay_stub_pdf(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                         std::string file_path);
Result<file_bytes::Download> generate_pay_stub_pdf(db::Database& db, std::int64_t pay_run_id,
                                                        std::int64_t employee_id);

}  // namespace pay_stub_commands
}  // namespace velquorn
