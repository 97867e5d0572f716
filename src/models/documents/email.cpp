#include "models/documents/email.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<EmailSettings> map_email_settings_row(const db::Statement& st) {
  using namespace rows;
  EmailSettings s;
  VQ_READ(s.id, int64(st, 0));
  VQ_READ(s.smtp_host, opt_text(st, 1));
  VQ_READ(s.smtp_port, int32_or(st, 2, 587));
  VQ_READ(s.smtp_username, opt_text(st, 3));
  VQ_READ(s.smtp_password, opt_text(st, 4));
  VQ_READ(s.smtp_encryption, text_or(st, 5, "tls"));
  VQ_READ(s.from_email, opt_text(st, 6));
  VQ_READ(s.from_name, opt_text(st, 7));
  VQ_READ(s.reply_to_email, opt_text(st, 8));
  VQ_READ(s.is_configured, flag64_exact_or(st, 9, false));
  VQ_READ(s.created_at, opt_text(st, 10));
  VQ_READ(s.updated_at, opt_text(st, 11));
  return s;
}

void to_json(json& nlohmann_json_j, const EmailSettings& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, smtp_host, smtp_port, smtp_username, smtp_password, smtp_encryption, from_email,
              from_name, reply_to_email, is_configured, created_at, updated_at)
}

Status read_input(const json& j, EmailSettings& s) {
  return FieldReader(j)
      .required("id", s.id)
      .optional("smtp_host", s.smtp_host)
      .required("smtp_port", s.smtp_port)
      .optional("smtp_username", s.smtp_username)
      .optional("smtp_password", s.smtp_password)
      .required("smtp_encryption", s.smtp_encryption)
      .optional("from_email", s.from_email)
      .optional("from_name", s.from_name)
      .optional("reply_to_email", s.reply_to_email)
      .required("is_configured", s.is_configured)
      .optional("created_at", s.created_at)
      .optional("updated_at", s.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(EmailSettings)

Result<EmailTemplate> map_email_template_row(const db::Statement& st) {
  using namespace rows;
  EmailTemplate t;
  VQ_READ(t.id, opt_int64(st, 0));
  VQ_READ(t.template_type, text(st, 1));
  VQ_READ(t.subject, text(st, 2));
  VQ_READ(t.body_html, text(st, 3));
  VQ_READ(t.body_text, opt_text(st, 4));
  VQ_READ(t.is_active, flag64_exact(st, 5));
  VQ_READ(t.created_at, opt_text(st, 6));
  VQ_READ(t.updated_at, opt_text(st, 7));
  return t;
}

void to_json(json& nlohmann_json_j, const EmailTemplate& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, template_type, subject, body_html, body_text, is_active, created_at, updated_at)
}

Status read_input(const json& j, EmailTemplate& t) {
  return FieldReader(j)
      .optional("id", t.id)
      .required("template_type", t.template_type)
      .required("subject", t.subject)
      .required("body_html", t.body_html)
      .optional("body_text", t.body_text)
      .required("is_active", t.is_active)
      .optional("created_at", t.created_at)
      .optional("updated_at", t.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(EmailTemplate)

Result<EmailLogEntry> map_email_log_row(const db::Statement& st) {
  using namespace rows;
  EmailLogEntry e;
  VQ_READ(e.id, opt_int64(st, 0));
  VQ_READ(e.entity_type, text(st, 1));
  VQ_READ(e.entity_id, int64(st, 2));
  VQ_READ(e.recipient_email, text(st, 3));
  VQ_READ(e.recipient_name, opt_text(st, 4));
  VQ_READ(e.subject, text(st, 5));
  VQ_READ(e.template_type, opt_text(st, 6));
  VQ_READ(e.status, text_or(st, 7, "sent"));
  VQ_READ(e.error_message, opt_text(st, 8));
  VQ_READ(e.sent_at, opt_text(st, 9));
  return e;
}

void to_json(json& nlohmann_json_j, const EmailLogEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, entity_type, entity_id, recipient_email, recipient_name, subject, template_type,
              status, error_message, sent_at)
}

}  // namespace velquorn::models
