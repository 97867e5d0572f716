#pragma once
// The late-fee commands (what is due, charging one invoice or all, waiving an invoice's fees) and
// the payment-reminder commands (what is due, sending one or all).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/sales/invoice.h"
#include "services/sales/reminder_service.h"

namespace velquorn {

void register_reminder_commands(app::CommandTable& table);

namespace reminder_commands {

// A date left out means today's local date.
Result<reminder_service::LateFeeResult> apply_invoice_late_fee(db::Database& db, std::int64_t invoice_id,
                                                               std::optional<std::string> as_of);
Result<std::vector<models::Invoice>> get_invoices_needing_late_fees(db::Database& db,
                                                                    std::optional<std::string> as_of);
Result<reminder_service::LateFeeRunResult> process_pending_late_fees(db::Database& db,
                                                                     std::optional<std::string> as_of);
Result<reminder_service::WaiveResult> waive_invoice_late_fees(db::Database& db, std::int64_t invoice_id,
                                                              std::optional<std::string> date);

// The reminder commands refuse with the settings' own text when e-mail is not ready.
Result<reminder_service::ReminderRunResult> process_pending_reminders(db::Database& db,
                                                                      const security::SessionKey& key);
Result<reminder_service::ReminderResult> send_payment_reminder(db::Database& db,
                                                               const security::SessionKey& key,
                                                               std::int64_t invoice_id);

}  // namespace reminder_commands
}  // namespace velquorn
