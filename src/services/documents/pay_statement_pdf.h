#pragma once
// An employee's pay statement for one run: one A4 page with the employer, the employee, the
// earnings, taxes and deductions with the year to date beside the totals, the leave line, and
// the account the pay was deposited to; and e-mailing it to the employee.
#include <cstdint>
#include <string>

#include "common/error.h"
#include "services/mail/email_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

Result<std::string> build_pay_stub_pdf(db::Database& db, std::int64_t pay_run_id,
                                       std::int64_t employee_id);

// Sends the statement as a PDF attachment and logs the attempt ("sent" or "failed"). Settings not
// configured, or an employee without an address, answer success false and log nothing.
Result<email_service::EmailResult> send_pay_stub_email(db::Database& db, std::int64_t pay_run_id,
                                                       std::int64_t employee_id,
                                                       const models::EmailSettings& settings,
                                                       const email_service::SmtpOptions& options = {});

}  // namespace velquorn::pdf_service
