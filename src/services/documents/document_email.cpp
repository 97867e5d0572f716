// E-mailing one sales document: its template filled in from the document, the PDF attached,
// the attempt logged and a draft invoice moved to "sent".
#include "services/documents/document_email.h"

#include <array>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "db/database.h"
#include "db/execute.h"
#include "models/json_io.h"
#include "models/sales/customer_credit.h"
#include "models/sales/invoice.h"
#include "services/company/company_settings_service.h"
#include "services/company/validation_service.h"
#include "services/documents/estimate_pdf.h"
#include "services/documents/invoice_pdf.h"
#include "services/mail/email_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/estimate_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/online_payment_service.h"

namespace velquorn::email_service {

namespace {

// What differs between the kinds: the variables, the PDF and its file name.
struct Prepared {
  TemplateVariables variables;
  // Set by prepare_invoice alone, and only for an invoice with an open balance and an https link.
  std::optional<std::string> payment_link;
  std::string attachment_name;
};

// A payment page is offered in a message only at a secure address: an e-mail asks the reader to
// click through and type card details there.
std::optional<std::string> active_link_url(db::Database& db, std::int64_t invoice_id) {
  // A lookup that fails is treated like an invoice without a link: the message still goes out,
  // just without a way to pay online.
  auto link = online_payment_service::load_active_payment_link(db, invoice_id);
  if (!link || !*link || !(*link)->link_url.starts_with("https://")) return std::nullopt;
  return (*link)->link_url;
}

// The estimate message's customer: the company name whenever one is stored (even an empty one),
// else the person's names.
std::string estimate_customer_name(const models::Customer& customer) {
  if (customer.company_name) return *customer.company_name;
  if (customer.first_name && customer.last_name) return *customer.first_name + " " + *customer.last_name;
  // Reached when at least one of the two names is missing: gives the one that is there, or an
  // empty string when neither is.
  return customer.first_name.value_or(customer.last_name.value_or(""));
}

}  // namespace

// The currency is fixed here. Estimate and credit memo amounts go through this function, while
// invoice amounts are formatted with the invoice's own currency code.
std::string template_money(double amount) { return pdf_service::format_money(amount, "USD"); }

namespace {
// A message is read by people: its dates are written as the page and the documents write them
// ("Jul 1, 2024"), never in the stored form.
std::string template_date(std::string_view stored) { return dates::display(stored); }
}  // namespace

// Holds only what can be read off the invoice itself. prepare_invoice adds payment_link and
// is_overdue afterwards, since those depend on the link lookup, the request kind and today's date.
TemplateVariables build_invoice_variables(const models::Invoice& invoice, std::string_view company_name) {
  // An invoice in another currency is owed in it, and its message says so with its symbol.
  return {{"invoice_number", invoice.invoice_number},
          {"customer_name", invoice.customer_name.value_or("")},
          {"total_amount", pdf_service::format_money(invoice.total, invoice.currency_code)},
          {"due_date", template_date(invoice.due_date)},
          {"balance_due", pdf_service::format_money(invoice.balance_due, invoice.currency_code)},
          {"company_name", std::string(company_name)},
          {"invoice_date", template_date(invoice.invoice_date)}};
}

std::optional<std::string> pay_online_block(std::string_view url) {
  // The stored address is outside text placed in an attribute: escaped there like any value.
  if (!url.starts_with("https://")) return std::nullopt;
  // The markup is a fmt format string whose single {} takes the address, so any literal brace
  // added to it, for instance in a style rule, has to be doubled. Escaping keeps a quote in the
  // address from ending the href attribute early.
  return fmt::format(
      "<div style=\"margin:24px 0;text-align:center;\">\n"
      "  <a href=\"{}\" style=\"display:inline-block;background:#2563eb;color:#ffffff;"
      "text-decoration:none;padding:12px 28px;border-radius:6px;font-weight:600;"
      "font-family:Arial,sans-serif;\">Pay this invoice online</a>\n"
      "  <p style=\"margin:8px 0 0;font-size:12px;color:#6b7280;font-family:Arial,sans-serif;\">"
      "Secure payment powered by Stripe</p>\n"
      "</div>",
      handlebars::escape_html(url));
}

namespace {

// Serves both "invoice" and "payment_reminder". A failed load of the invoice or the company
// settings ends the send before anything is rendered, mailed or logged.
Result<Prepared> prepare_invoice(db::Database& db, const SendEmailRequest& request) {
  Prepared prepared;
  auto invoice = invoice_service::load_invoice(db, request.entity_id);
  if (!invoice) return fail(std::move(invoice.error()));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  prepared.variables = build_invoice_variables(*invoice, company->company_name);
  // An invoice with nothing left to pay gets no link, even if an active one is still stored for
  // it.
  if (money::is_positive(invoice->balance_due)) {
    prepared.payment_link = active_link_url(db, request.entity_id);
    // The variable is left out altogether when there is no link, rather than being set to an empty
    // string.
    if (prepared.payment_link) prepared.variables["payment_link"] = *prepared.payment_link;
  }
  // This is a text comparison, which matches date order only while both sides are written year
  // first with padded months and days. It is strict: an invoice due today is not overdue yet, one
  // due yesterday is.
  if (request.entity_type == "payment_reminder" && invoice->due_date < clock::today_text())
    prepared.variables["is_overdue"] = "true";
  prepared.attachment_name = "invoice_" + invoice->invoice_number + ".pdf";
  return prepared;
}

// Needs one load more than the other kinds, because the customer's name is built from the customer
// record and not taken from the document.
Result<Prepared> prepare_estimate(db::Database& db, const SendEmailRequest& request) {
  Prepared prepared;
  auto estimate = estimate_service::load_estimate(db, request.entity_id);
  if (!estimate) return fail(std::move(estimate.error()));
  auto customer = customer_service::load_customer(db, estimate->customer_id);
  if (!customer) return fail(std::move(customer.error()));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  prepared.variables = {{"estimate_number", estimate->estimate_number},
                        {"customer_name", estimate_customer_name(*customer)},
                        {"total_amount", template_money(estimate->total)},
                        {"expiry_date", template_date(estimate->expiry_date.value_or(""))},
                        {"company_name", company->company_name},
                        {"estimate_date", template_date(estimate->estimate_date)}};
  prepared.attachment_name = "estimate_" + estimate->estimate_number + ".pdf";
  return prepared;
}

Result<Prepared> prepare_credit_memo(db::Database& db, const SendEmailRequest& request) {
  Prepared prepared;
  auto credit = credit_service::load_customer_credit_lines(db, request.entity_id);
  if (!credit) return fail(std::move(credit.error()));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  prepared.variables = {{"credit_number", credit->credit_number},
                        {"customer_name", credit->customer_name.value_or("")},
                        {"total_amount", template_money(credit->amount)},
                        {"credit_date", template_date(credit->credit_date)},
                        {"company_name", company->company_name}};
  // What is left of the credit, as opposed to total_amount, which is the full amount. A credit
  // that is used up gets no "remaining" variable at all.
  const double remaining = models::remaining_credit(*credit);
  if (money::is_positive(remaining)) prepared.variables["remaining"] = template_money(remaining);
  prepared.attachment_name = "credit_memo_" + credit->credit_number + ".pdf";
  return prepared;
}

// The subject and bodies: the request's own where it gives them, else the kind's template filled in.
struct Texts {
  std::string subject;
  std::string body_html;
  std::optional<std::string> body_text;
};

// The template is loaded even when the request brings its own subject and HTML body, so a kind
// whose template cannot be loaded fails here in every case.
Result<Texts> message_texts(db::Database& db, const SendEmailRequest& request, const Prepared& prepared) {
  const std::string& kind = request.entity_type;
  auto tpl = load_email_template(db, kind);
  if (!tpl) return fail(std::move(tpl.error()));
  Texts texts;
  // A subject is plain text, so nothing is escaped: a company called "Smith & Co" must not arrive
  // as "Smith &amp; Co". A subject from the request is used as it stands, without filling in
  // variables.
  texts.subject = request.subject ? *request.subject
                                  : render_template(tpl->subject, prepared.variables, handlebars::Escaping::none);
  texts.body_html = request.body_html ? *request.body_html : render_template(tpl->body_html, prepared.variables);
  if (tpl->body_text)
    texts.body_text = render_template(*tpl->body_text, prepared.variables, handlebars::Escaping::none);
  // The button goes after the finished HTML, whether that came from the template or from the
  // request. A payment reminder gets no button; its link is available only as the payment_link
  // variable.
  if (kind == "invoice" && prepared.payment_link)
    if (auto block = pay_online_block(*prepared.payment_link)) texts.body_html += *block;
  return texts;
}

// Records one attempt, successful or not, and answers the id of its log row. The subject is passed
// in separately because the request may not hold one; the row gets the subject that was actually
// used.
Result<std::int64_t> log_attempt(db::Database& db, const SendEmailRequest& request, const std::string& subject,
                                 const Status& sent) {
  models::EmailLogEntry entry;
  entry.entity_type = request.entity_type;
  entry.entity_id = request.entity_id;
  entry.recipient_email = request.recipient_email;
  entry.recipient_name = request.recipient_name;
  entry.subject = subject;
  entry.template_type = request.entity_type;
  entry.status = sent ? "sent" : "failed";
  // Only a failed attempt carries an error text.
  if (!sent) entry.error_message = sent.error().to_string();
  return log_email(db, entry);
}

// A draft invoice or estimate that went out is now sent.
void mark_sent(db::Database& db, const std::string& kind, std::int64_t id) {
  // Credit memos and payment reminders leave here, so sending a reminder never changes the
  // invoice's status.
  if (kind != "invoice" && kind != "estimate") return;
  // The WHERE clause limits the change to drafts, so mailing a document again cannot pull a later
  // status back to "sent". COALESCE keeps a sent_at that is already there. The table name is one
  // of two literals and the id is bound as a parameter, so no request text becomes part of the
  // SQL.
  auto c = db.lock();
  // The message went out; a status that could not be moved does not undo that.
  (void)db::execute(c,
                    fmt::format("UPDATE {} SET status = 'sent', sent_at = COALESCE(sent_at, "
                                "datetime('now')), updated_at = datetime('now') "
                                "WHERE id = ?1 AND status = 'draft'",
                                kind == "invoice" ? "invoices" : "estimates"),
                    id);
}

}  // namespace

// Everything that can fail without the mail server, meaning the data, the texts and the PDF, is
// finished before send_email is called. An error up to that point is returned as a failure, with
// nothing mailed and no log row. A refused send is instead a normal result with success false and
// the id of its log row.
Result<EmailResult> send_document_email(db::Database& db, SendEmailRequest request,
                                        models::EmailSettings settings, const SmtpOptions& options) {
  // Checked before the kind, so unconfigured settings give this answer even for a kind that is not
  // supported.
  if (!settings.is_configured)
    return EmailResult{false, "Email is not configured. Please configure SMTP settings first.",
                       std::nullopt};
  const std::string& kind = request.entity_type;
  // A reminder uses the invoice's data and PDF; only its template, its is_overdue variable and the
  // missing button set it apart.
  const bool invoice_kind = kind == "invoice" || kind == "payment_reminder";
  // The two selections below treat whatever is neither an invoice kind nor an estimate as a credit
  // memo, so they rely on this check. A new kind has to be added here and in both of them.
  if (!invoice_kind && kind != "estimate" && kind != "credit_memo")
    return fail(AppError::validation("Unsupported entity type: " + kind));

  auto prepared = invoice_kind        ? prepare_invoice(db, request)
                  : kind == "estimate" ? prepare_estimate(db, request)
                                       : prepare_credit_memo(db, request);
  if (!prepared) return fail(std::move(prepared.error()));
  auto texts = message_texts(db, request, *prepared);
  if (!texts) return fail(std::move(texts.error()));

  // Stays empty when no attachment is wanted. The file name passed to send_email depends on the
  // same flag, so the two are given or left out together.
  std::optional<std::string> pdf;
  if (request.attach_pdf) {
    auto built = invoice_kind        ? pdf_service::build_invoice_pdf(db, request.entity_id)
                 : kind == "estimate" ? pdf_service::build_estimate_pdf(db, request.entity_id)
                                      : pdf_service::build_credit_memo_pdf(db, request.entity_id);
    // A PDF that was asked for but cannot be built stops the send; the message does not go out
    // without it.
    if (!built) return fail(std::move(built.error()));
    pdf = std::move(*built);
  }

  const auto sent = send_email(settings, request.recipient_email, request.recipient_name, texts->subject,
                               texts->body_html, texts->body_text, std::move(pdf),
                               request.attach_pdf ? std::optional(prepared->attachment_name)
                                                  : std::nullopt,
                               options);
  // Runs before the result is examined, so that failed sends are logged as well.
  auto log_id = log_attempt(db, request, texts->subject, sent);
  if (!log_id) return fail(std::move(log_id.error()));
  if (!sent)
    return EmailResult{false, "Failed to send email: " + sent.error().to_string(), *log_id};
  // Reached only after a successful send, so a failed one leaves a draft a draft.
  mark_sent(db, kind, request.entity_id);
  return EmailResult{true, "Email sent successfully to " + request.recipient_email, *log_id};
}

// Takes everything by reference and lets the call copy the request and settings into
// send_document_email's value parameters, so the caller's objects stay as they were.
Result<EmailResult> send_document_email_from_request(db::Database& db, const SendEmailRequest& request,
                                                     const models::EmailSettings& settings,
                                                     const SmtpOptions& options) {
  return send_document_email(db, request, settings, options);
}

// The address and the kind are checked first, so a bad request is turned down before the saved
// settings are loaded.
Result<EmailResult> send_entity_email(db::Database& db, const security::SessionKey& key,
                                      const SendEmailRequest& request, const SmtpOptions& options) {
  if (auto ok = validation_service::validate_email(request.recipient_email, "Recipient email"); !ok)
    return fail(ok.error());
  // Narrower than what send_document_email handles: "payment_reminder" is refused here and can
  // only be sent by calling one of the functions above directly.
  static constexpr std::array<std::string_view, 3> kKinds{"invoice", "estimate", "credit_memo"};
  if (auto ok = validation_service::validate_one_of(request.entity_type, kKinds, "Entity type"); !ok)
    return fail(ok.error());
  auto settings = settings_for_sending(db, key);
  if (!settings) return fail(std::move(settings.error()));
  return send_document_email_from_request(db, request, *settings, options);
}

}  // namespace velquorn::email_service
