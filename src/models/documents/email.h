#pragma once
// The records of company e-mail: the SMTP settings row, a template, and one line of the e-mail
// log, with their row readers and JSON forms (keys in field order, absent values as null).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"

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

// A NULL port reads as 587, a NULL encryption as "tls".
Result<EmailSettings> map_email_settings_row(const db::Statement& st);
void to_json(json& j, const EmailSettings& s);
// id, smtp_port, smtp_encryption and is_configured are required; the texts may be missing.
Status read_input(const json& j, EmailSettings& out);
void from_json(const json& j, EmailSettings& out);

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

// is_active is true only for the stored 1; a NULL is_active fails the read.
Result<EmailTemplate> map_email_template_row(const db::Statement& st);
void to_json(json& j, const EmailTemplate& t);
// template_type, subject, body_html and is_active are required.
Status read_input(const json& j, EmailTemplate& out);
void from_json(const json& j, EmailTemplate& out);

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

Result<EmailLogEntry> map_email_log_row(const db::Statement& st);
void to_json(json& j, const EmailLogEntry& e);

}  // namespace velquorn::models
