/*
 * Turns a giving statement into an e-mail and records the attempt. send_giving_email works in a
 * fixed order: refusals that need no database, then company, template and PDF, then the send, then
 * the log row, so a failure while preparing leaves neither mail nor log entry.
 * send_giving_statements takes a period's donors down the same path, handing
 * statement_email::send_each_once one function that loads a statement and one that sends it.
 * Refusals and failed sends travel as values with a message, not as errors.
 */
#include "services/giving/giving_email.h"

#include <fmt/format.h>

#include "common/dates.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"
#include "services/giving/giving_pdf.h"
#include "services/documents/pdf_service.h"
#include "services/documents/statement_email_run.h"

namespace velquorn::giving_email {

namespace {
// Picks the template and also fills entity_type and template_type of the log row, so a new value
// would separate new log rows from earlier ones.
constexpr std::string_view kTemplateType = "giving_statement";
}  // namespace

// Dates go in as the statement holds them, not through dates::display as in the message text; a
// receipt uses only the start date.
std::string attachment_name(const giving::GivingStatement& statement, bool receipt) {
  if (receipt) return fmt::format("receipt-of-giving-{}.pdf", statement.start_date);
  return fmt::format("statement-of-giving-{}-to-{}.pdf", statement.start_date, statement.end_date);
}

Result<GivingEmailOutcome> send_giving_email(db::Database& db,
                                             const giving::GivingStatement& statement, bool receipt,
                                             const models::EmailSettings& settings,
                                             const email_service::SmtpOptions& options) {
  if (!settings.is_configured)
    return GivingEmailOutcome{std::nullopt,
                              "Email is not configured. Please configure SMTP settings first.", false};
  if (!statement.email)
    return GivingEmailOutcome{
        std::nullopt, fmt::format("{} has no email address on file.", statement.customer_name), false};
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  auto tpl = email_service::load_email_template(db, kTemplateType);
  if (!tpl) return fail(std::move(tpl.error()));
  const email_service::TemplateVariables variables{
      {"customer_name", statement.customer_name},
      {"company_name", company->company_name},
      {"period_start", dates::display(statement.start_date)},
      {"period_end", dates::display(statement.end_date)},
      {"total", pdf_service::format_money(statement.total, company->currency_code)},
  };
  // Subject and text body are plain text, so escaping is off; otherwise an ampersand in a name
  // would show up as its HTML entity.
  const std::string subject =
      email_service::render_template(tpl->subject, variables, handlebars::Escaping::none);
  const std::string html = email_service::render_template(tpl->body_html, variables);
  std::optional<std::string> text;
  if (tpl->body_text)
    text = email_service::render_template(*tpl->body_text, variables, handlebars::Escaping::none);
  // Made before the send, so a PDF that cannot be built stops the mail.
  auto pdf = pdf_service::build_giving_pdf(db, statement, receipt);
  if (!pdf) return fail(std::move(pdf.error()));

  const std::string& address = *statement.email;
  auto sent = email_service::send_email(settings, address, statement.customer_name, subject, html,
                                        text, std::move(*pdf), attachment_name(statement, receipt),
                                        options);
  // Written whether the send worked or not. An error from the log write comes after the send, so
  // it does not mean that no mail went out.
  models::EmailLogEntry entry;
  entry.entity_type = std::string(kTemplateType);
  entry.entity_id = statement.customer_id;
  entry.recipient_email = address;
  entry.recipient_name = statement.customer_name;
  entry.subject = subject;
  entry.template_type = std::string(kTemplateType);
  entry.status = sent ? "sent" : "failed";
  if (!sent) entry.error_message = sent.error().to_string();
  auto log_id = email_service::log_email(db, entry);
  if (!log_id) return fail(std::move(log_id.error()));
  if (sent) return GivingEmailOutcome{*log_id, "Emailed to " + address, true};
  return GivingEmailOutcome{*log_id, "Failed to send email: " + sent.error().to_string(), false};
}

email_service::EmailResult as_email_result(GivingEmailOutcome outcome) {
  return {outcome.sent, std::move(outcome.message), outcome.log_id};
}

Result<std::vector<giving::StatementEmailResult>> send_giving_statements(
    db::Database& db, std::string_view start, std::string_view end,
    const models::EmailSettings& settings, const email_service::SmtpOptions& options) {
  auto donors = giving::query_giving_donors(db, start, end);
  if (!donors) return fail(std::move(donors.error()));
  std::vector<giving::StatementEmailResult> rows;
  rows.reserve(donors->size());
  // Rows start as not sent with an empty message. Names and addresses are moved out of `donors`,
  // so they must not be read from it after this loop.
  for (auto& d : *donors)
    rows.push_back({d.customer_id, std::move(d.customer_name), std::move(d.email), false, ""});
  return statement_email::send_each_once(
      std::move(rows),
      [&](const giving::StatementEmailResult& row) {
        return giving::load_giving_statement(db, row.customer_id, start, end);
      },
      [&](const giving::GivingStatement& statement) -> Result<email_service::EmailResult> {
        // Bulk runs send the period statement, not the receipt. A refusal, such as a missing
        // address, is a value here and is passed on with its message.
        auto outcome = send_giving_email(db, statement, false, settings, options);
        if (!outcome) return fail(std::move(outcome.error()));
        return as_email_result(std::move(*outcome));
      });
}

}  // namespace velquorn::giving_email
