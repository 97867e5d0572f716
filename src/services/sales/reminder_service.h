#pragma once
// Late fees on invoices left unpaid past their due date: which invoices are due one, charging one
// or all of them, and waiving an invoice's fees. Each fee raises the invoice's total and balance
// and posts its own entry (receivables against other income).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales/invoice.h"
#include "models/sales/reminders.h"
#include "services/mail/email_service.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::reminder_service {

using models::LateFeeResult;
using models::LateFeeRunResult;
using models::ReminderResult;
using models::ReminderRunResult;
using models::WaiveResult;

// The date trimmed and written "YYYY-MM-DD"; else "'{text}' isn't a date (YYYY-MM-DD)."
Result<std::string> normalize_as_of_date(std::string_view text);

// The invoices a fee is due on as of the date (grace period over, repeat interval run out), in
// due-date order, without lines.
Result<std::vector<models::Invoice>> list_invoices_needing_late_fees(db::Database& db,
                                                                     std::string_view as_of);
// Charges one fee on the invoice as of the date, in one transaction.
Result<LateFeeResult> apply_late_fee(db::Database& db, std::int64_t invoice_id, std::string_view as_of);
// Charges every eligible invoice, each on its own; failures are reported per invoice.
Result<LateFeeRunResult> apply_pending_late_fees(db::Database& db, std::string_view as_of);
// Reverses the invoice's standing fee entries and takes the fees out of its total and balance.
Result<WaiveResult> waive_late_fees(db::Database& db, std::int64_t invoice_id, std::string_view date);

// The invoice's fee entries that no entry reverses yet, by id.
Result<std::vector<std::int64_t>> list_unreversed_late_fee_entries(db::Database& db,
                                                                   std::int64_t invoice_id);

// --- payment reminders ------------------------------------------------------------------------
// Reminders e-mailed to customers about what they still owe, with the invoice attached. Each sent
// reminder counts on the invoice and sets the date from which the next one is due: days before
// the due date, then the company's list of days after it.

// What hands one reminder to the mail: the document sender in the program, a recorder in tests.
using ReminderSender = std::function<Result<email_service::EmailResult>(
    const models::EmailSettings&, const email_service::SendEmailRequest&)>;

// The saved settings ready to send with, or the text that says why they are not.
std::expected<models::EmailSettings, std::string> load_ready_email_settings(
    db::Database& db, const security::SessionKey& key);

// Invoices owed, sent and due for a reminder today (never reminded counts as due), by due date.
Result<std::vector<models::Invoice>> list_invoices_needing_reminders(db::Database& db);
Result<ReminderResult> send_invoice_reminder(db::Database& db, std::int64_t invoice_id,
                                             const models::EmailSettings& settings,
                                             const ReminderSender& sender);
// Every due invoice, one at a time; nothing when reminders are switched off.
Result<ReminderRunResult> send_pending_reminders(db::Database& db,
                                                 const models::EmailSettings& settings,
                                                 const ReminderSender& sender);

// The day counts of "1,7,14"; pieces that are not whole numbers are left out.
std::vector<std::int32_t> parse_reminder_days(std::string_view text);
// The date the next reminder is due after this one (`reminder_count` counts it), from today's
// local date; none when the schedule has run out or the due date does not read.
std::optional<std::string> compute_next_reminder_date(std::string_view due_date,
                                                      std::int32_t reminder_count,
                                                      std::int32_t days_before_due,
                                                      std::string_view days_after_due);
Status record_reminder_sent(db::Database& db, std::int64_t invoice_id,
                            const std::optional<std::string>& next_date);

}  // namespace velquorn::reminder_service
