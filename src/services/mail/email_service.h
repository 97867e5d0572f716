#pragma once
// Company e-mail: the SMTP settings row, the templates, the rendering of a template, and the log
// of what was sent about which record.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/documents/email.h"
#include "services/mail/handlebars.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}
namespace velquorn::email_service {

// --- settings ---------------------------------------------------------------------------------

// Row 1 exactly as stored (the password possibly in its encrypted form); the empty record when
// the row is missing.
Result<models::EmailSettings> load_email_settings(db::Database& db);
// Writes row 1 from a record whose password is already in its stored form; answers the number of
// rows changed. `is_configured` is worked out here from host, user name, password and sender.
Result<int> update_email_settings_row(db::Database& db, const models::EmailSettings& settings);
// The stored row with its password decrypted when it can be: what sending uses.
Result<models::EmailSettings> read_email_settings(db::Database& db, const security::SessionKey& key);
// What the settings page sees: the stored row with its password masked.
Result<models::EmailSettings> email_settings_for_page(db::Database& db, const security::SessionKey& key);
// Checks the page's settings and stores them (the password encrypted when encryption is on; a
// password sent as none, blank or the mask keeps the stored one); answers them as the page sees them.
// The settings' own checks, in the order a refusal names the first fault.
Status check_email_settings(const models::EmailSettings& settings);
Result<models::EmailSettings> save_email_settings(db::Database& db, const security::SessionKey& key,
                                                  models::EmailSettings settings);

// --- templates --------------------------------------------------------------------------------

// The template of one kind; none stored is NotFound "No e-mail template of the kind {type}".
Result<models::EmailTemplate> load_email_template(db::Database& db, std::string_view template_type);
Result<std::vector<models::EmailTemplate>> load_email_templates(db::Database& db);
// Changes the row of the template's kind; a kind without a row changes nothing.
Status update_email_template_row(db::Database& db, const models::EmailTemplate& tpl);
// The page's save: the three texts must not be blank.
Status save_email_template(db::Database& db, const models::EmailTemplate& tpl);

// Fills in a template; a template that cannot be read or filled in is answered as written. The
// HTML body escapes its values; a subject or a plain-text body takes them as they are.
std::string render_template(std::string_view tpl, const std::map<std::string, std::string>& variables,
                            handlebars::Escaping escaping = handlebars::Escaping::html);

// --- sending ----------------------------------------------------------------------------------

struct SmtpOptions {
  // Certificates to trust instead of the system's: only the tests' own authority. Verification
  // itself is never switched off.
  std::optional<std::filesystem::path> trusted_certificates;
  // When the whole exchange must be over, for a sender that cannot wait the server's full minutes
  // (a client waiting on the host): connecting, each reply and the whole message end by then.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Sends one message with the company's SMTP settings (their password already decrypted): a
// text and an HTML alternative, and the PDF when both its bytes and its file name are given.
// "ssl" connects with TLS from the start, "none" never uses TLS, anything else requires
// STARTTLS; certificates are always verified, TLS 1.2 at least. Failures are Validation errors
// with the texts the callers log.
Status send_email(const models::EmailSettings& settings, std::string_view to_email,
                  const std::optional<std::string>& to_name, std::string_view subject,
                  std::string_view body_html, const std::optional<std::string>& body_text,
                  std::optional<std::string> attachment_pdf,
                  const std::optional<std::string>& attachment_filename,
                  const SmtpOptions& options = {});

using models::EmailResult;

// The saved settings with the password made usable for the server. While encryption is on and
// its password has not been entered, the stored password is still encrypted: sending is refused
// with a request to unlock first rather than offering the encrypted text to the server.
Result<models::EmailSettings> settings_for_sending(db::Database& db, const security::SessionKey& key);

// The fixed test message to a typed address; never logged.
Result<EmailResult> send_test_email(db::Database& db, std::string_view recipient,
                                    const models::EmailSettings& settings,
                                    const SmtpOptions& options = {});

// The settings page's test: checks the address, then sends with the saved settings.
Result<EmailResult> test_email_settings(db::Database& db, const security::SessionKey& key,
                                        std::string_view recipient_email,
                                        const SmtpOptions& options = {});

// --- what a sender of a document fills in ---------------------------------------------------

using models::SendEmailRequest;

using TemplateVariables = std::map<std::string, std::string>;

// --- the log ----------------------------------------------------------------------------------

Result<std::int64_t> log_email(db::Database& db, const models::EmailLogEntry& entry);
// The log of one record, newest first.
Result<std::vector<models::EmailLogEntry>> load_email_logs(db::Database& db,
                                                           std::string_view entity_type,
                                                           std::int64_t entity_id);

}  // namespace velquorn::email_service
