#pragma once
// The records of company e-mail: the SMTP settings row, a template, and one line of the e-mail
// log, with their row readers and JSON forms (keys in field order, absent values as null).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "common/text_limits.h"
#include "models/record_fields.h"

namespace velquorn::db {
class Statement;
}

namespace velquorn::models {

struct EmailSettings {
  std::int64_t id = 0;
  std::optional<std::string> smtp_host;
  std::int32_t smtp_port = 0;
  std::optional<std::string> smtp_username;
  std::optional<std::string> smtp_password;
  std::string smtp_encryption;
  std::optional<std::string> from_email;
  std::optional<std::string> from_name;
  std::optional<std::string> reply_to_email;
  bool is_configured = false;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

inline constexpr std::string_view kEmailSettingsColumns =
    "id, smtp_host, smtp_port, smtp_username, smtp_password, smtp_encryption, from_email, "
    "from_name, reply_to_email, is_configured, created_at, updated_at";

// id, smtp_port, smtp_encryption and is_configured are required; the texts may be missing. Rows
// by position, in kEmailSettingsColumns' order: a NULL port reads as 587, a NULL encryption as
// "tls", a NULL flag as not configured.
VQ_RECORD(EmailSettings, by_position,
          VQ_REQ(id), VQ_OPT(smtp_host), VQ_REQ(smtp_port).row_or(587), VQ_OPT(smtp_username),
          VQ_OPT(smtp_password), VQ_REQ(smtp_encryption).row_or("tls"), VQ_OPT(from_email),
          VQ_OPT(from_name), VQ_OPT(reply_to_email), VQ_REQ(is_configured).flag64().row_or(false),
          VQ_OPT(created_at), VQ_OPT(updated_at));
Result<EmailSettings> map_email_settings_row(const db::Statement& st);

struct EmailTemplate {
  std::optional<std::int64_t> id;
  std::string template_type;
  std::string subject;
  std::string body_html;
  std::optional<std::string> body_text;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

inline constexpr std::string_view kEmailTemplateColumns =
    "id, template_type, subject, body_html, body_text, is_active, created_at, updated_at";

// template_type, subject, body_html and is_active are required. Rows by position, in
// kEmailTemplateColumns' order: is_active is true only for the stored 1, and a NULL fails the read.
VQ_RECORD(EmailTemplate, by_position,
          VQ_OPT(id), VQ_REQ(template_type), VQ_REQ(subject), VQ_REQ(body_html).at_most(text_limits::kMaxDocumentChars),
          VQ_OPT(body_text).at_most(text_limits::kMaxDocumentChars),
          VQ_REQ(is_active).flag64(), VQ_OPT(created_at), VQ_OPT(updated_at));
Result<EmailTemplate> map_email_template_row(const db::Statement& st);

struct EmailLogEntry {
  std::optional<std::int64_t> id;
  std::string entity_type;
  std::int64_t entity_id = 0;
  std::string recipient_email;
  std::optional<std::string> recipient_name;
  std::string subject;
  std::optional<std::string> template_type;
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::string> sent_at;
};

inline constexpr std::string_view kEmailLogColumns =
    "id, entity_type, entity_id, recipient_email, recipient_name, subject, template_type, status, "
    "error_message, sent_at";

// Rows by position, in kEmailLogColumns' order; a NULL status reads as "sent".
VQ_REPLY(EmailLogEntry, by_position,
         VQ_OUT(id), VQ_OUT(entity_type), VQ_OUT(entity_id), VQ_OUT(recipient_email),
         VQ_OUT(recipient_name), VQ_OUT(subject), VQ_OUT(template_type),
         VQ_OUT(status).row_or("sent"), VQ_OUT(error_message), VQ_OUT(sent_at));
Result<EmailLogEntry> map_email_log_row(const db::Statement& st);

// The reply of a command that sends one message.
struct EmailResult {
  bool success = false;
  std::string message;
  std::optional<std::int64_t> log_id;
};
VQ_REPLY(EmailResult, no_rows, VQ_OUT(success), VQ_OUT(message), VQ_OUT(log_id));

// One document to e-mail. entity_type is "invoice", "payment_reminder" (of an invoice), "estimate"
// or "credit_memo"; a subject or HTML body given here replaces the template's as it stands. The
// plain-text body always comes from the template.
struct SendEmailRequest {
  std::string entity_type;
  std::int64_t entity_id = 0;
  std::string recipient_email;
  std::optional<std::string> recipient_name;
  std::optional<std::string> subject;
  std::optional<std::string> body_html;
  std::optional<std::string> body_text;
  bool attach_pdf = false;
};
VQ_RECORD(SendEmailRequest, no_rows,
          VQ_REQ(entity_type), VQ_REQ(entity_id), VQ_REQ(recipient_email), VQ_OPT(recipient_name),
          VQ_OPT(subject), VQ_OPT(body_html).at_most(text_limits::kMaxDocumentChars),
          VQ_OPT(body_text).at_most(text_limits::kMaxDocumentChars), VQ_REQ(attach_pdf));

// The argument of the settings' test message: where to send it.
struct TestEmailRequest {
  std::string recipient_email;
};
VQ_RECORD(TestEmailRequest, no_rows, VQ_REQ(recipient_email));

}  // namespace velquorn::models
