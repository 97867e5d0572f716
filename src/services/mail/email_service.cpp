/*
 * Sends company e-mail through libcurl and keeps its settings, templates and log in the database.
 * Settings load in stored form; decrypting, masking and encrypting are separate steps around that
 * load, so a password leaves as plain text only on the way to sending. The test path checks the
 * address, takes usable settings, builds a fixed message and hands it to the same send_email as
 * any other message. Each database function takes its own lock for a single statement, so a save
 * is several locked steps in a row, not one transaction. Refusals and delivery failures travel
 * back as Status or Result values.
 */
#include "services/mail/email_service.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

#include <curl/curl.h>

#include <fmt/format.h>

#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/company/validation_service.h"
#include "services/mail/handlebars.h"
#include "services/mail/mail_message.h"
#include "services/security/credential_service.h"

namespace velquorn::email_service {

namespace {

// An absent or blank address counts as not given and passes; only text with something in it goes
// to the e-mail check.
Status validate_address_if_given(const std::optional<std::string>& value, std::string_view label) {
  if (!value || validation_service::trim_white_space(*value).empty()) return {};
  return validation_service::validate_email(*value, label);
}

// The name the greeting gives for this computer: its host name, else the loopback literal.
std::string greeting_name() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the last zero stays in place and a name cut at
  // 255 characters still ends properly.
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
    std::string host(name);
    bool usable = true;
    // Letters, digits, "-" and "." are accepted. A host called "my_pc" fails on the underscore and
    // the literal is used instead.
    for (const char c : host)
      usable = usable && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.');
    if (usable) return host;
  }
  return "[127.0.0.1]";
}

// The buffer starts out zeroed, so an empty first character means curl wrote no detail and its
// general text for the code is used.
AppError send_failure(CURLcode code, const char* detail) {
  const std::string reason = detail && detail[0] ? std::string(detail) : curl_easy_strerror(code);
  return AppError::validation("Failed to send email: " + reason);
}

}  // namespace

// The order is fixed: check the settings, parse the addresses, build the MIME body, set the curl
// options, then perform. Nothing touches the network before curl_easy_perform, so every earlier
// return has sent nothing.
Status send_email(const models::EmailSettings& settings, std::string_view to_email,
                  const std::optional<std::string>& to_name, std::string_view subject,
                  std::string_view body_html, const std::optional<std::string>& body_text,
                  std::optional<std::string> attachment_pdf,
                  const std::optional<std::string>& attachment_filename, const SmtpOptions& options) {
  // These four tests refuse only an absent value. A blank host or user name is caught earlier,
  // when check_email_settings runs on a save.
  if (!settings.smtp_host) return fail(AppError::validation("SMTP host not configured"));
  if (!settings.smtp_username) return fail(AppError::validation("SMTP username not configured"));
  if (!settings.smtp_password) return fail(AppError::validation("SMTP password not configured"));
  if (!settings.from_email) return fail(AppError::validation("From email not configured"));

  mail_message::Message message;
  auto from = mail_message::parse_mailbox(settings.from_name, *settings.from_email,
                                          "The From address in your email settings");
  if (!from) return fail(std::move(from.error()));
  message.from = std::move(*from);
  auto to = mail_message::parse_mailbox(to_name, to_email, "The recipient address");
  if (!to) return fail(std::move(to.error()));
  message.to = std::move(*to);
  // A blank Reply-To is treated like none, so the message simply carries no such mailbox instead
  // of failing to parse.
  if (settings.reply_to_email && !validation_service::trim_white_space(*settings.reply_to_email).empty()) {
    auto reply_to = mail_message::parse_mailbox(std::nullopt, *settings.reply_to_email,
                                                "The Reply-To address in your email settings");
    if (!reply_to) return fail(std::move(reply_to.error()));
    message.reply_to = std::move(*reply_to);
  }
  message.subject = std::string(subject);
  message.body_text = body_text ? *body_text : "Please view this email in an HTML-capable client.";
  message.body_html = std::string(body_html);
  // Bytes without a file name, or a name without bytes, give a message with no attachment and no
  // error.
  if (attachment_pdf && attachment_filename)
    message.attachment = mail_message::Attachment{std::move(*attachment_pdf), *attachment_filename};
  attachment_pdf.reset();

  // The owner frees the handle on every return below, including the refusals between here and the
  // transfer.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return fail(AppError::validation("Failed to create SMTP transport: the mail client could not start"));
  auto built = mail_message::to_curl(curl.get(), message, std::chrono::system_clock::now());
  if (!built) return fail(std::move(built.error()));
  // The attachment is let go before the transfer starts, so what to_curl built must not depend on
  // message.attachment any more.
  message.attachment.reset();
  const std::string& mode = settings.smtp_encryption;
  // Escaping keeps a character such as "/" or "@" in the configured host from changing how the URL
  // splits into its parts.
  char* host_escaped = curl_easy_escape(curl.get(), settings.smtp_host->c_str(),
                                        static_cast<int>(settings.smtp_host->size()));
  // Length 0 makes curl measure the string itself. The brackets of the fallback literal become %5B
  // and %5D here, and curl decodes them again before the greeting.
  char* greeting_escaped = curl_easy_escape(curl.get(), greeting_name().c_str(), 0);
  // Either pointer may be null here; curl_free accepts null, so both can be released without
  // telling the cases apart.
  if (!host_escaped || !greeting_escaped) {
    curl_free(host_escaped);
    curl_free(greeting_escaped);
    return fail(AppError::validation("Failed to create SMTP transport: the server name cannot be used"));
  }
  // A bracketed IPv6 literal stays as written; any other name is one escaped host name.
  const bool bracketed = settings.smtp_host->starts_with("[") && settings.smtp_host->ends_with("]");
  // The path of an SMTP URL is the name curl gives in its greeting. Mode "ssl", host mail, port
  // 465 and greeting box1 give the scheme smtps, then mail:465, then /box1.
  const std::string url = fmt::format("{}://{}:{}/{}", mode == "ssl" ? "smtps" : "smtp",
                                      bracketed ? *settings.smtp_host : std::string(host_escaped),
                                      settings.smtp_port, greeting_escaped);
  curl_free(host_escaped);
  curl_free(greeting_escaped);

  char error[CURL_ERROR_SIZE] = {};
  // The envelope takes the bare address in angle brackets; the display name belongs to the message
  // headers alone.
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.to.address + ">").c_str());
  // Curl keeps the pointer to this list and does not copy it, so the owner has to live until the
  // transfer has ended.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients_owner(recipients, curl_slist_free_all);
  const std::string mail_from = "<" + message.from.address + ">";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The URL is put together from settings, so the handle is held to the two mail protocols
  // whatever the text turns out to be.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS; it does not fall back to
  // sending the password in clear.
  curl_easy_setopt(c, CURLOPT_USE_SSL, mode == "none" ? CURLUSESSL_NONE : CURLUSESSL_ALL);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host being connected to; the peer check
  // above covers only the chain of trust.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.trusted_certificates)
    curl_easy_setopt(c, CURLOPT_CAINFO, options.trusted_certificates->c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, settings.smtp_username->c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, settings.smtp_password->c_str());
  // Curl may choose between these two login mechanisms only, even if the server offers others.
  curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  // With a MIME body on SMTP, this list supplies the headers of the message itself. Curl does not
  // copy it, so built must stay alive through the transfer.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, built->headers.get());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, built->body.get());
  // Without a deadline there is no limit on the whole exchange, only on its parts: 60 seconds to
  // connect and 60 for each reply.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
  // Together with the next option this ends a transfer that stays below one byte a second for 60
  // seconds.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps curl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (options.deadline) {
    // The time left is measured here, after the message is built, so the building counts against
    // the deadline. The cast cuts fractions: 0.9 ms left becomes 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*options.deadline -
                                                                            std::chrono::steady_clock::now());
    // Zero must not reach CURLOPT_TIMEOUT_MS, where it means no limit at all.
    if (left.count() <= 0) return fail(AppError::validation("There was no time left to reach the mail server."));
    const long ms = static_cast<long>(left.count());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    // This replaces the 60 second connect limit set above. With 5000 ms left, connecting gets 5000
    // ms and a reply 5000 / 1000 + 1 = 6 seconds; with 90000 ms left both are capped at 60
    // seconds.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(ms, 60'000L));
    // The whole exchange's limit ends it; no single reply's wait may end it sooner.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::min(ms / 1000 + 1, 60L));
  }
  const CURLcode sent = curl_easy_perform(c);
  if (sent != CURLE_OK) return fail(send_failure(sent, error));
  return {};
}

// A password still in encrypted form after read_email_settings could not be decrypted. An absent
// password passes here and is refused by send_email.
Result<models::EmailSettings> settings_for_sending(db::Database& db, const security::SessionKey& key) {
  auto settings = read_email_settings(db, key);
  if (!settings) return fail(std::move(settings.error()));
  if (settings->smtp_password && credential_service::is_encrypted_form(*settings->smtp_password))
    return fail(AppError::business_rule(
        "The SMTP password is encrypted, and the encryption password has not been entered since "
        "Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then send again."));
  return settings;
}

// A failed delivery is a successful Result whose EmailResult says false and carries the reason. An
// error Result means the company settings could not be loaded and nothing was tried.
Result<EmailResult> send_test_email(db::Database& db, std::string_view recipient,
                                    const models::EmailSettings& settings, const SmtpOptions& options) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  const std::string& name = company->company_name;
  const std::string subject = "Test Email from " + name;
  // The name is the company's own text: escaped in the HTML, where "&" or "<" would otherwise be
  // read as markup, and as it stands in the subject and the plain text.
  const std::string html = fmt::format(
      "<h2>Test Email</h2><p>This is a test email from {}.</p><p>If you received this email, your "
      "SMTP settings are configured correctly.</p>",
      handlebars::escape_html(name));
  const std::string text = fmt::format(
      "Test Email\n\nThis is a test email from {}.\n\nIf you received this email, your SMTP "
      "settings are configured correctly.",
      name);
  auto sent = send_email(settings, recipient, std::nullopt, subject, html, text, std::nullopt,
                         std::nullopt, options);
  if (sent) return EmailResult{true, fmt::format("Test email sent successfully to {}", recipient), std::nullopt};
  return EmailResult{false, "Failed to send test email: " + sent.error().to_string(), std::nullopt};
}

// The typed address is checked before the database is read, so a bad address is reported even when
// the password is locked.
Result<EmailResult> test_email_settings(db::Database& db, const security::SessionKey& key,
                                        std::string_view recipient_email, const SmtpOptions& options) {
  if (auto ok = validation_service::validate_email(recipient_email, "Recipient email"); !ok)
    return fail(ok.error());
  auto settings = settings_for_sending(db, key);
  if (!settings) return fail(std::move(settings.error()));
  return send_test_email(db, recipient_email, *settings, options);
}

// Three outcomes are told apart: a failed query is an error, a missing row gives default settings,
// and a found row is moved out of the two wrappers around it.
Result<models::EmailSettings> load_email_settings(db::Database& db) {
  auto c = db.lock();
  auto row = db::query_one(
      c, fmt::format("SELECT {} FROM email_settings WHERE id = 1", models::kEmailSettingsColumns),
      models::map_email_settings_row);
  if (!row) return fail(std::move(row.error()));
  if (!*row) return models::EmailSettings{};
  return std::move(**row);
}

Result<int> update_email_settings_row(db::Database& db, const models::EmailSettings& s) {
  // Presence alone counts, matching the four tests at the top of send_email: an empty but present
  // text still makes the row configured.
  const bool configured = s.smtp_host && s.smtp_username && s.smtp_password && s.from_email;
  auto c = db.lock();
  if (auto done = db::execute(
          c,
          "UPDATE email_settings SET smtp_host = ?1, smtp_port = ?2, smtp_username = ?3, "
          "smtp_password = ?4, smtp_encryption = ?5, from_email = ?6, from_name = ?7, "
          "reply_to_email = ?8, is_configured = ?9, updated_at = datetime('now') WHERE id = 1",
          s.smtp_host, s.smtp_port, s.smtp_username, s.smtp_password, s.smtp_encryption,
          s.from_email, s.from_name, s.reply_to_email, configured ? 1 : 0);
      !done)
    return fail(done.error());
  // The count is read while the connection is still held, so it belongs to this statement. It is 0
  // when row 1 does not exist, because an UPDATE adds no row.
  return c.changes();
}

// The lock taken by load_email_settings has ended before decryption is handed the database. The
// result may hold the plain password, so it is meant for sending; a page gets
// email_settings_for_page.
Result<models::EmailSettings> read_email_settings(db::Database& db, const security::SessionKey& key) {
  auto settings = load_email_settings(db);
  if (!settings) return fail(std::move(settings.error()));
  if (settings->smtp_password)
    settings->smtp_password = credential_service::decrypt_if_encrypted(db, key, *settings->smtp_password);
  return settings;
}

Result<models::EmailSettings> email_settings_for_page(db::Database& db, const security::SessionKey& key) {
  auto settings = load_email_settings(db);
  if (!settings) return fail(std::move(settings.error()));
  // The stored value is replaced before the record is returned, so the caller has no copy of it to
  // pass on by mistake.
  settings->smtp_password = credential_service::mask_stored_secret(db, key, settings->smtp_password);
  return settings;
}

// The sender and the password may be absent here: such settings can be saved, but the row is then
// marked as not configured and send_email refuses them.
Status check_email_settings(const models::EmailSettings& s) {
  // Both ends are allowed: 1 and 65535 pass, 0 and 65536 are refused.
  if (s.smtp_port < 1 || s.smtp_port > 65535)
    return fail(AppError::validation("SMTP port must be between 1 and 65535"));
  // These names must stay in step with send_email, which compares only with "ssl" and "none" and
  // treats the remaining "tls" as the STARTTLS case.
  static constexpr std::array<std::string_view, 3> kModes{"none", "ssl", "tls"};
  if (auto ok = validation_service::validate_one_of(s.smtp_encryption, kModes, "SMTP encryption"); !ok)
    return fail(ok.error());
  if (auto ok = validate_address_if_given(s.from_email, "From email"); !ok) return fail(ok.error());
  if (auto ok = validate_address_if_given(s.reply_to_email, "Reply-to email"); !ok)
    return fail(ok.error());
  if (auto ok = validation_service::require_not_blank(s.smtp_host, "SMTP host"); !ok) return fail(ok.error());
  if (auto ok = validation_service::require_not_blank(s.smtp_username, "SMTP username"); !ok)
    return fail(ok.error());
  return {};
}

Result<models::EmailSettings> save_email_settings(db::Database& db, const security::SessionKey& key,
                                                  models::EmailSettings s) {
  if (auto ok = check_email_settings(s); !ok) return fail(ok.error());
  // The page never holds the stored password, only its mask: sent back unchanged (or left blank)
  // the stored one stays, in the form it is stored in.
  if (credential_service::keeps_stored_secret(s.smtp_password)) {
    auto stored = load_email_settings(db);
    if (!stored) return fail(std::move(stored.error()));
    // The value comes from load_email_settings, not read_email_settings, so it goes back
    // undecrypted and is not encrypted a second time.
    s.smtp_password = std::move(stored->smtp_password);
  } else {
    // While encryption is on and locked this refuses, rather than storing the password in clear.
    auto encrypted = credential_service::encrypt_if_enabled(db, key, *s.smtp_password);
    if (!encrypted) return fail(std::move(encrypted.error()));
    s.smtp_password = std::move(*encrypted);
  }
  if (auto written = update_email_settings_row(db, s); !written) return fail(written.error());
  // The answer is read back from the database and masked, so the page shows what was stored and
  // not what it sent.
  return email_settings_for_page(db, key);
}

// The kind is bound as ?1; only the constant column list is formatted into the SQL, so the text of
// a kind cannot alter the statement.
Result<models::EmailTemplate> load_email_template(db::Database& db, std::string_view template_type) {
  auto c = db.lock();
  return db::found_or(
      db::query_one(c,
                    fmt::format("SELECT {} FROM email_templates WHERE template_type = ?1",
                                models::kEmailTemplateColumns),
                    models::map_email_template_row, template_type),
      AppError::not_found(fmt::format("No e-mail template of the kind {}", unicode::echoed(template_type))));
}

Result<std::vector<models::EmailTemplate>> load_email_templates(db::Database& db) {
  auto c = db.lock();
  return db::query_all(
      c, fmt::format("SELECT {} FROM email_templates ORDER BY template_type", models::kEmailTemplateColumns),
      models::map_email_template_row);
}

// The kind only selects the row and is not among the columns set, so a template cannot be renamed
// this way.
Status update_email_template_row(db::Database& db, const models::EmailTemplate& t) {
  auto c = db.lock();
  return db::execute(c, "UPDATE email_templates SET subject = ?1, body_html = ?2, body_text = ?3, is_active = ?4, "
      "updated_at = datetime('now') WHERE template_type = ?5", t.subject, t.body_html, t.body_text, t.is_active ? 1 : 0, t.template_type);
}

// The checks stop at the first failure, in the order type, subject, HTML. The plain-text body is
// not checked.
Status save_email_template(db::Database& db, const models::EmailTemplate& t) {
  if (auto ok = validation_service::require_non_empty(t.template_type, "Template type"); !ok) return ok;
  if (auto ok = validation_service::require_non_empty(t.subject, "Subject"); !ok) return ok;
  if (auto ok = validation_service::require_non_empty(t.body_html, "Body HTML"); !ok) return ok;
  return update_email_template_row(db, t);
}

// The reason for a failure is dropped here. A template with an {{#if a}} that is never closed
// comes back with its tags visible; a caller that needs the reason must use handlebars::render.
std::string render_template(std::string_view tpl, const std::map<std::string, std::string>& variables,
                            handlebars::Escaping escaping) {
  auto rendered = handlebars::render(tpl, variables, escaping);
  return rendered ? std::move(*rendered) : std::string(tpl);
}

// The statement names no sent_at, although load_email_logs sorts by it, so the table has to supply
// that time itself.
Result<std::int64_t> log_email(db::Database& db, const models::EmailLogEntry& e) {
  auto c = db.lock();
  return db::insert(
      c,
      "INSERT INTO email_log (entity_type, entity_id, recipient_email, recipient_name, "
      "subject, template_type, status, error_message) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      e.entity_type, e.entity_id, e.recipient_email, e.recipient_name, e.subject, e.template_type,
      e.status, e.error_message);
}

// Type and id are needed together, as the same number can occur under two types. Entries with an
// equal sent_at come in no fixed order.
Result<std::vector<models::EmailLogEntry>> load_email_logs(db::Database& db,
                                                           std::string_view entity_type,
                                                           std::int64_t entity_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      fmt::format("SELECT {} FROM email_log WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY sent_at DESC",
                  models::kEmailLogColumns),
      models::map_email_log_row, entity_type, entity_id);
}

}  // namespace velquorn::email_service
