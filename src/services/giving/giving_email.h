#pragma once
// Giving statements and receipts by e-mail: the "giving_statement" template filled in, the PDF
// attached, each attempt that reaches the mail server logged; one donor, or every donor of a
// period.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/documents/email.h"
#include "services/mail/email_service.h"
#include "services/sales/customer_address_block.h"
#include "services/giving/giving_statement_service.h"

namespace velquorn::giving_email {

struct GivingEmailOutcome {
  // The log row of the attempt; none when nothing was sent.
  std::optional<std::int64_t> log_id;
  std::string message;
  bool sent = false;
};

// The attachment's name: statement-of-giving-START-to-END.pdf, or receipt-of-giving-DATE.pdf.
std::string attachment_name(const giving::GivingStatement& statement, bool receipt);

// Settings with the plain password. Unconfigured settings and a donor without an address answer
// not sent, logging nothing; a refusing server answers not sent with its "failed" log row. The
// template, the company, the PDF and the log row failing are errors.
Result<GivingEmailOutcome> send_giving_email(db::Database& db,
                                             const giving::GivingStatement& statement, bool receipt,
                                             const models::EmailSettings& settings,
                                             const email_service::SmtpOptions& options = {});

email_service::EmailResult as_email_result(GivingEmailOutcome outcome);

// One row per donor of the period, in the donor list's order, with the name and address the list
// shows; a donor whose statement cannot be made or sent gets a row saying so and the run goes on.
Result<std::vector<giving::StatementEmailResult>> send_giving_statements(
    db::Database& db, std::string_view start, std::string_view end,
    const models::EmailSettings& settings, const email_service::SmtpOptions& options = {});

}  // namespace velquorn::giving_email
