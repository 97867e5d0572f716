/*
 * Defines the e-mail records and reads their database rows through map_row, following the field
 * order declared in the header.
 */
#include "models/documents/email.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(EmailSettings)
VQ_RECORD_DEFINE(EmailTemplate)
VQ_REPLY_DEFINE(EmailLogEntry);
VQ_REPLY_DEFINE(EmailResult);
VQ_RECORD_DEFINE(SendEmailRequest)
VQ_RECORD_DEFINE(TestEmailRequest)

Result<EmailSettings> map_email_settings_row(const db::Statement& st) {
  // Swapped columns of one type, such as from_email and from_name, would load into the wrong
  // members without an error.
  return map_row<EmailSettings>(st);
}

Result<EmailTemplate> map_email_template_row(const db::Statement& st) {
  return map_row<EmailTemplate>(st);
}

Result<EmailLogEntry> map_email_log_row(const db::Statement& st) {
  return map_row<EmailLogEntry>(st);
}

}  // namespace velquorn::models
