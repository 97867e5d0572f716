/*
 * Exposes late fees and payment reminders as commands. The late-fee functions fill in today's
 * local date when none is given and leave the rest to the service. The reminder functions first
 * load e-mail settings that are ready for use, then pass them on with a sender that turns each
 * request into a document e-mail. Nothing is sent when the settings are refused.
 */
#include "commands/sales/reminder_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/clock.h"
#include "db/database.h"
#include "services/documents/document_email.h"
#include "services/mail/email_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace reminder_commands {

Result<reminder_service::LateFeeResult> apply_invoice_late_fee(db::Database& db, std::int64_t invoice_id,
                                                               std::optional<std::string> as_of) {
  // Just an absent date is replaced: with no value, today's text is used, while a given text, even
  // an empty one, reaches the service as it came.
  return reminder_service::apply_late_fee(db, invoice_id, as_of.value_or(clock::today_text()));
}

Result<std::vector<models::Invoice>> get_invoices_needing_late_fees(db::Database& db,
                                                                    std::optional<std::string> as_of) {
  return reminder_service::list_invoices_needing_late_fees(db, as_of.value_or(clock::today_text()));
}

Result<reminder_service::LateFeeRunResult> process_pending_late_fees(db::Database& db,
                                                                     std::optional<std::string> as_of) {
  // One date is fixed here for the whole run, so a run that passes midnight still judges each
  // invoice by the same day.
  return reminder_service::apply_pending_late_fees(db, as_of.value_or(clock::today_text()));
}

Result<reminder_service::WaiveResult> waive_invoice_late_fees(db::Database& db, std::int64_t invoice_id,
                                                              std::optional<std::string> date) {
  // Here the date is the day given to the waiver, not a cut-off for finding overdue invoices,
  // though it falls back to today in the same way.
  return reminder_service::waive_late_fees(db, invoice_id, date.value_or(clock::today_text()));
}

namespace {

// Adapts the document mailer to the signature the reminder service calls, swapping the order of
// settings and request. The database is captured by reference, so the returned function must not
// outlive it; both callers below use it within their own call.
reminder_service::ReminderSender document_sender(db::Database& db) {
  return [&db](const models::EmailSettings& settings, const email_service::SendEmailRequest& request) {
    return email_service::send_document_email_from_request(db, request, settings);
  };
}

// The settings' own refusal is the whole message, without an error kind in front.
Result<models::EmailSettings> ready_settings(db::Database& db, const security::SessionKey& key) {
  auto settings = reminder_service::load_ready_email_settings(db, key);
  if (!settings) return fail(AppError::other(std::move(settings.error())));
  // Moves the settings out of the local result, since they aren't needed here afterwards.
  return std::move(*settings);
}

}  // namespace

Result<reminder_service::ReminderRunResult> process_pending_reminders(db::Database& db,
                                                                      const security::SessionKey& key) {
  // Loaded once before the run and shared by all its reminders; a refusal ends the command before
  // any invoice is looked at.
  auto settings = ready_settings(db, key);
  if (!settings) return fail(std::move(settings.error()));
  return reminder_service::send_pending_reminders(db, *settings, document_sender(db));
}

Result<reminder_service::ReminderResult> send_payment_reminder(db::Database& db,
                                                               const security::SessionKey& key,
                                                               std::int64_t invoice_id) {
  auto settings = ready_settings(db, key);
  if (!settings) return fail(std::move(settings.error()));
  // The same settings check and sender as the full run, so one reminder and a batch go out by the
  // same path.
  return reminder_service::send_invoice_reminder(db, invoice_id, *settings, document_sender(db));
}

}  // namespace reminder_commands

void register_reminder_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = reminder_commands;
  const auto db = state<db::Database>("db");

  // The late fees' dates are texts the run reads itself (trimmed, a day written loosely is taken
  // and written out again, anything else "'{}' isn't a date (YYYY-MM-DD)."), and a run with late
  // fees off never reads its date at all: they are not refused here as a strict date would be.
  table.add("apply_invoice_late_fee",
            app::Contract{Area::sales, Effect::write}.unrouted(),
            CommandKind::Async,
            &rc::apply_invoice_late_fee, db, arg<std::int64_t>("invoiceId"),
            opt<std::string>("asOf"));
  // Shares the optional date with the charging commands, so a list asked for with a given date can
  // be compared with a run for that same date.
  table.add("get_invoices_needing_late_fees",
            app::Contract{Area::sales, Effect::read}.unrouted(),
            CommandKind::Async,
            &rc::get_invoices_needing_late_fees, db, opt<std::string>("asOf"));
  // Charges across invoices rather than one named by the caller, and so carries the admin and
  // long-running marks that the single charge lacks.
  table.add("process_pending_late_fees",
            app::Contract{Area::sales, Effect::write}.admin().long_running().record("LateFeeArgs"),
            CommandKind::Async,
            &rc::process_pending_late_fees, db, opt<std::string>("asOf"));
  // Needed just by the two sending commands, whose settings are loaded with it; listing and late
  // fees work from the database alone.
  const auto key = state<security::SessionKey>("sessionKey");
  table.add("process_pending_reminders",
            app::Contract{Area::sales, Effect::write}.admin().long_running(),
            CommandKind::Async,
            &rc::process_pending_reminders, db, key);
  table.add("send_payment_reminder", app::Contract{Area::sales, Effect::write}.unrouted(), CommandKind::Async,
            &rc::send_payment_reminder, db, key, arg<std::int64_t>("invoiceId"));
  // Goes straight to the service and binds no session key, so invoices can be listed for reminders
  // even when e-mail isn't set up.
  table.add("get_invoices_needing_reminders",
            app::Contract{Area::sales, Effect::read}.unrouted(),
            CommandKind::Async,
            &reminder_service::list_invoices_needing_reminders, db);
  // Changes the invoice its editor holds; the day is the host's today unless given.
  table.add("waive_invoice_late_fees",
            app::Contract{Area::sales, Effect::write}
                .record("WaiveArgs")
                .writes({.table = "invoices", .finish = Finish::update, .id_path = "invoiceId", .lease = true}),
            CommandKind::Async, &rc::waive_invoice_late_fees, db, arg<std::int64_t>("invoiceId"),
            opt<std::string>("date"));
}

}  // namespace velquorn
