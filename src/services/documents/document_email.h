#pragma once
// E-mailing one sales document: the invoice, estimate or credit memo filled into its template,
// its PDF attached, the attempt logged. The transport and the templates live below, in mail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "services/mail/email_service.h"

namespace velquorn::models {
struct Invoice;
}

namespace velquorn::email_service {

// "$" and the amount with two decimals: $1234.50, $-12.50.
std::string template_money(double amount);
// The invoice's variables: number, customer, total, due date, balance, company, invoice date.
TemplateVariables build_invoice_variables(const models::Invoice& invoice, std::string_view company_name);
// The button that takes the reader to the payment page; none for an address that is not https,
// and the address escaped for its attribute.
std::optional<std::string> pay_online_block(std::string_view url);

// Renders, attaches, sends, logs the attempt and moves a draft invoice to "sent". Settings that
// are not configured answer success false without a log row; a failed send answers success false
// with its log row and changes nothing else.
Result<EmailResult> send_document_email(db::Database& db, SendEmailRequest request,
                                        models::EmailSettings settings,
                                        const SmtpOptions& options = {});
Result<EmailResult> send_document_email_from_request(db::Database& db, const SendEmailRequest& request,
                                                     const models::EmailSettings& settings,
                                                     const SmtpOptions& options = {});

// The send command: checks the address and the kind ("invoice", "estimate", "credit_memo"), then
// sends with the saved settings.
Result<EmailResult> send_entity_email(db::Database& db, const security::SessionKey& key,
                                      const SendEmailRequest& request, const SmtpOptions& options = {});

}  // namespace velquorn::email_service
