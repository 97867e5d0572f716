// Payment reminders: which invoices are due one, sending one or all, and the schedule of the next.
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/reminder_service.h"
#include "services/security/credential_service.h"

namespace velquorn::reminder_service {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

ReminderResult answer(std::int64_t id, const std::string& number, const std::string& name,
                      bool success, std::string message) {
  return ReminderResult{id, number, name, success, std::move(message)};
}

// Repeats in code what list_invoices_needing_reminders filters in SQL, because
// send_invoice_reminder can also be called for an invoice that did not come from that list. The
// statuses in both places have to be kept alike.
bool owes_nothing(const models::Invoice& inv) {
  using S = models::InvoiceStatus;
  return inv.status == S::Draft || inv.status == S::Paid || inv.status == S::Void ||
         !money::is_positive(inv.balance_due);
}

}  // namespace

std::expected<models::EmailSettings, std::string> load_ready_email_settings(
    db::Database& db, const security::SessionKey& key) {
  auto settings = email_service::load_email_settings(db);
  if (!settings) return std::unexpected(settings.error().to_string());
  if (!settings->is_configured)
    return std::unexpected(
        "Email isn't set up yet \u2014 set it up under Settings \u2192 Email to send reminders.");
  // The first load serves only to give a clear sentence when e-mail is not set up. The settings
  // returned are these, prepared with the session key, and not the ones loaded above.
  auto usable = email_service::settings_for_sending(db, key);
  if (!usable) return std::unexpected(usable.error().to_string());
  return std::move(*usable);
}

// An invoice without a next date counts as due at once. Dates are compared as text, which works
// only while they are stored in the same year-first form as today's; the oldest due date comes
// first.
Result<std::vector<models::Invoice>> list_invoices_needing_reminders(db::Database& db) {
  // Built once and kept, which is possible because today's date is bound at each call instead of
  // being part of the text.
  static const std::string kSelect =
      std::string(models::kInvoiceListSelect) +
      " WHERE i.balance_due > 0 AND i.status NOT IN ('draft', 'paid', 'void') "
      "AND (i.next_reminder_date IS NULL OR i.next_reminder_date <= ?1) ORDER BY i.due_date ASC";
  const std::string today = clock::today_text();
  auto c = db.lock();
  return db::query_all(c, kSelect, models::map_invoice_row, today);
}

// Reads a comma-separated list and passes over pieces that are not whole numbers: "7, +14, x, -3"
// gives 7, 14, -3. The position in the result matters, since compute_next_reminder_date picks by
// reminder count; a piece passed over moves the later ones up by one.
std::vector<std::int32_t> parse_reminder_days(std::string_view text) {
  std::vector<std::int32_t> out;
  if (text.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        unicode::trim_white_space(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    std::string_view digits = piece;
    // from_chars takes a minus sign but no plus, so a leading plus is removed by hand.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole piece, so "7 days" is dropped, as is a value too large for 32
    // bits. The last condition refuses "+-3", which would otherwise pass as -3 once its plus is
    // gone.
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
        !(piece.starts_with('+') && digits.starts_with('-')))
      out.push_back(value);
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

std::optional<std::string> compute_next_reminder_date(std::string_view due_date,
                                                      std::int32_t reminder_count,
                                                      std::int32_t days_before_due,
                                                      std::string_view days_after_due) {
  const auto due = dates::parse(due_date);
  if (!due) return std::nullopt;
  const auto schedule = parse_reminder_days(days_after_due);
  const year_month_day today = clock::today();
  // Before the due date, the early reminder is chosen if its day is still ahead: due on the 10th
  // with 3 days before, the 5th gives the 7th. On the 8th that day has passed, and the choice
  // falls through to the days after the due date.
  if (sys_days(today) < sys_days(*due)) {
    const auto before = dates::add_days(*due, -static_cast<long long>(days_before_due));
    if (before && sys_days(*before) > sys_days(today)) return dates::format(*before);
  }
  // The negative test must come before the cast, which would turn -1 into a huge index. A count at
  // or beyond the end of the schedule gives no date.
  if (reminder_count < 0 || static_cast<std::size_t>(reminder_count) >= schedule.size())
    return std::nullopt;
  const auto after = dates::add_days(*due, schedule[static_cast<std::size_t>(reminder_count)]);
  if (!after) return std::nullopt;
  // A day already past is moved up to today: due June 1 with 14 days after gives June 15, but on
  // June 20 the answer is June 20.
  return dates::format(sys_days(*after) > sys_days(today) ? *after : today);
}

Status record_reminder_sent(db::Database& db, std::int64_t invoice_id,
                            const std::optional<std::string>& next_date) {
  auto c = db.lock();
  return db::execute(c, "UPDATE invoices SET last_reminder_sent_at = datetime('now'), "
      "reminder_count = COALESCE(reminder_count, 0) + 1, next_reminder_date = ?1, "
      "updated_at = datetime('now') WHERE id = ?2", next_date, invoice_id);
}

// Failures come back in two ways. Nothing owed, no address and a message the sender reports as
// unsuccessful are ordinary answers with success false; errors from loading, sending or storing
// are returned as errors. Count and next date change only after a successful send, so a failed one
// leaves the invoice's schedule as it was.
Result<ReminderResult> send_invoice_reminder(db::Database& db, std::int64_t invoice_id,
                                             const models::EmailSettings& settings,
                                             const ReminderSender& sender) {
  auto invoice = invoice_service::read_invoice(db, invoice_id);
  if (!invoice) return fail(std::move(invoice.error()));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  const std::string name = invoice->customer_name.value_or("");
  const std::string& number = invoice->invoice_number;
  if (owes_nothing(*invoice))
    return answer(invoice_id, number, name, false,
                  fmt::format("Invoice {} has nothing owed to remind about.", number));
  auto customer = customer_service::load_customer(db, invoice->customer_id);
  if (!customer) return fail(std::move(customer.error()));
  const std::string address(unicode::trim_white_space(customer->email.value_or("")));
  if (address.empty())
    return answer(invoice_id, number, name, false, fmt::format("{} has no email address on file.", name));

  email_service::SendEmailRequest request;
  request.entity_type = "payment_reminder";
  request.entity_id = invoice_id;
  request.recipient_email = address;
  if (!name.empty()) request.recipient_name = name;
  request.attach_pdf = true;
  auto sent = sender(settings, request);
  if (!sent) return fail(std::move(sent.error()));
  if (!sent->success) return answer(invoice_id, number, name, false, sent->message);

  // The count passed is the one that record_reminder_sent is about to store, including the
  // reminder just sent. After the first reminder, the entry at index 1 is therefore used: with
  // "7,14,30" that is 14 days after the due date.
  const auto next = compute_next_reminder_date(invoice->due_date, invoice->reminder_count + 1,
                                               company->reminder_days_before_due,
                                               company->reminder_days_after_due);
  if (auto recorded = record_reminder_sent(db, invoice_id, next); !recorded)
    return fail(std::move(recorded.error()));
  return answer(invoice_id, number, name, true, fmt::format("Reminder emailed to {}.", address));
}

Result<ReminderRunResult> send_pending_reminders(db::Database& db,
                                                 const models::EmailSettings& settings,
                                                 const ReminderSender& sender) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  ReminderRunResult run;
  if (!company->reminder_enabled) return run;
  auto due = list_invoices_needing_reminders(db);
  if (!due) return fail(std::move(due.error()));
  // The list was read in full beforehand, so the updates made while sending do not disturb the
  // loop.
  for (const auto& inv : *due) {
    const std::int64_t id = inv.id.value_or(0);
    auto one = send_invoice_reminder(db, id, settings, sender);
    // An error for one invoice becomes a failed result instead of ending the run, so the remaining
    // customers still get their reminders.
    ReminderResult result = one ? std::move(*one)
                                : answer(id, inv.invoice_number, inv.customer_name.value_or(""),
                                         false, one.error().to_string());
    ++(result.success ? run.sent : run.failed);
    run.results.push_back(std::move(result));
  }
  // Each listed invoice adds one to either sent or failed, so processed is their sum: five due
  // with one lacking an address gives 5 processed, 4 sent and 1 failed if the other four go out.
  run.processed = static_cast<std::int64_t>(due->size());
  return run;
}

}  // namespace velquorn::reminder_service
