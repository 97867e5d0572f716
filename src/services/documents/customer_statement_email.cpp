/*
 * Turns a built statement into an HTML note with its PDF attached, hands it to the mail service
 * and records the outcome. A single send passes its checks and builds the PDF first, so a log row
 * is written only after send_email has been tried. A missing setup, a missing address or a failed
 * send comes back as a result with success false; errors from the company settings, the PDF or the
 * log come back as a failed Result. A run supplies one callback that builds and one that sends,
 * and leaves the looping to send_each_once.
 */
#include "services/documents/customer_statement_email.h"

#include <cmath>

#include <fmt/format.h>

#include "common/money.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"
#include "services/documents/customer_statement_pdf.h"
#include "services/documents/pdf_service.h"
#include "services/documents/statement_email_run.h"

namespace velquorn::customer_statement_email {

namespace {

constexpr std::string_view kNotConfigured =
    "Email is not configured. Please configure SMTP settings first.";

// Only "&", "<" and ">": these texts sit in element content, never in an attribute, so quotes
// stay as the customer wrote them (a template value is escaped more widely).
std::string escape_html(std::string_view text) {
  // One pass over the input, so the ampersands written here are not escaped a second time.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The wording carries the sign, so money_text must hold the absolute amount: a closing balance of
// -25 takes the text for 25.00 and reads as that much in credit. A balance that is neither
// positive nor negative leaves money_text unused.
std::string status_sentence(double closing, std::string_view money_text) {
  if (money::is_positive(closing)) return fmt::format("The balance due is {}.", money_text);
  if (money::is_negative(closing)) return fmt::format("Your account is {} in credit.", money_text);
  return "Your account is paid up \u2014 thank you.";
}

}  // namespace

Result<email_service::EmailResult> send_customer_statement_email(
    db::Database& db, const customer_statement_service::CustomerStatement& statement,
    const models::EmailSettings& settings, const email_service::SmtpOptions& options) {
  // The last field is the log id; it stays empty on these two early answers because no row has
  // been written.
  if (!settings.is_configured) return email_service::EmailResult{false, std::string(kNotConfigured), std::nullopt};
  if (!statement.email)
    return email_service::EmailResult{
        false, fmt::format("{} has no email address on file.", statement.customer_name), std::nullopt};
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  const std::string money_text =
      pdf_service::format_money(std::fabs(statement.closing_balance), company->currency_code);
  // The subject is plain text, so the names go in as they are; only the body needs escape_html.
  const std::string subject =
      fmt::format("Statement from {} \u2014 {}", company->company_name, statement.end_date);
  const std::string body = fmt::format(
      "<p>Hello {},</p><p>Your statement from {} for {} to {} is attached as a PDF. {}</p>",
      escape_html(statement.customer_name), escape_html(company->company_name), statement.start_date,
      statement.end_date, escape_html(status_sentence(statement.closing_balance, money_text)));
  // Built before sending, so a PDF failure leaves neither a message nor a log row.
  auto pdf = pdf_service::build_customer_statement_pdf(db, statement);
  if (!pdf) return fail(std::move(pdf.error()));

  const std::string& address = *statement.email;
  auto sent = email_service::send_email(settings, address, statement.customer_name, subject, body,
                                        std::nullopt, std::move(*pdf),
                                        fmt::format("statement-{}.pdf", statement.end_date), options);
  models::EmailLogEntry entry;
  entry.entity_type = "customer_statement";
  entry.entity_id = statement.customer_id;
  entry.recipient_email = address;
  entry.recipient_name = statement.customer_name;
  entry.subject = subject;
  entry.status = sent ? "sent" : "failed";
  if (!sent) entry.error_message = sent.error().to_string();
  // An error here can follow a message that has already gone out, so it does not mean that nothing
  // was sent.
  auto log_id = email_service::log_email(db, entry);
  if (!log_id) return fail(std::move(log_id.error()));
  if (sent) return email_service::EmailResult{true, "Emailed to " + address, *log_id};
  return email_service::EmailResult{false, "Failed to send email: " + sent.error().to_string(), *log_id};
}

Result<std::vector<giving::StatementEmailResult>> send_customer_statements(
    db::Database& db, const std::vector<std::int64_t>& customer_ids, std::string_view start_date,
    std::string_view end_date, const models::EmailSettings& settings,
    const email_service::SmtpOptions& options) {
  std::vector<giving::StatementEmailResult> rows;
  rows.reserve(customer_ids.size());
  // Rows start with the id alone, in the caller's order; the build callback fills in the rest.
  for (const auto id : customer_ids) rows.push_back({id, "", std::nullopt, false, ""});
  return statement_email::send_each_once(
      std::move(rows),
      [&](giving::StatementEmailResult& row) {
        auto statement = customer_statement_service::build_customer_statement(db, row.customer_id,
                                                                              start_date, end_date);
        // Copied before the send, so the row still names the customer if sending fails; if the
        // build fails, both fields keep their empty start values.
        if (statement) {
          row.customer_name = statement->customer_name;
          row.email = statement->email;
        }
        return statement;
      },
      [&](const customer_statement_service::CustomerStatement& statement) {
        return send_customer_statement_email(db, statement, settings, options);
      });
}

}  // namespace velquorn::customer_statement_email
