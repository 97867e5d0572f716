#pragma once
// A customer statement by e-mail: an HTML note with the statement's PDF attached, sent with the
// company's SMTP settings and recorded in the e-mail log; one customer or a run of them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/documents/email.h"
#include "services/mail/email_service.h"
#include "services/sales/customer_address_block.h"
#include "services/sales/customer_statement_service.h"

namespace velquorn::customer_statement_email {

// Settings with the plain password. Unconfigured settings and a customer without an address
// answer success false without sending or logging; a refusing server answers success false with
// its "failed" log row.
Result<email_service::EmailResult> send_customer_statement_email(
    db::Database& db, const customer_statement_service::CustomerStatement& statement,
    const models::EmailSettings& settings, const email_service::SmtpOptions& options = {});

// One row per customer, in the order given and each customer once. A customer whose statement
// cannot be made or sent gets a row saying why, and the run goes on with the next; only a log
// that cannot be written ends the run.
Result<std::vector<giving::StatementEmailResult>> send_customer_statements(
    db::Database& db, const std::vector<std::int64_t>& customer_ids, std::string_view start_date,
    std::string_view end_date, const models::EmailSettings& settings,
    const email_service::SmtpOptions& options = {});

}  // namespace velquorn::customer_statement_email
