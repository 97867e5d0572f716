// Mail through the host: the host's own settings, the password read only when the host can, and
// every message bounded so a waiting client never sends it a second time.
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/commands/outside_exchange.h"
#include "boundary/commands/outside_servers.h"
#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/security/session_secrets.h"
#include "services/company/validation_service.h"
#include "services/documents/customer_statement_email.h"
#include "services/documents/document_email.h"
#include "services/mail/email_service.h"
#include "services/giving/giving_email.h"
#include "services/documents/pay_statement_pdf.h"
#include "services/documents/statement_email_run.h"
#include "services/giving/giving_statement_service.h"
#include "services/sales/customer_statement_service.h"
#include "services/sales/reminder_service.h"
#include "services/security/credential_service.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::mail {

namespace {

using Clock = std::chrono::steady_clock;
using email_service::EmailResult;

constexpr std::string_view kMailTimeout = "The mail server didn't answer in time. Try again, or from the host machine.";
// Why a message of a batch was not tried (a batch row puts "Not sent: " before it).
constexpr std::string_view kNoTimeLeft =
    "the host stopped starting new mail so that your request could be answered in time. Send the rest again.";

// The stored password is answered as the mask, whatever it is and however it is stored.
json masked(models::EmailSettings s) {
  // A missing or empty password is left as it is, so the client can tell that none is set from one
  // that is hidden.
  if (s.smtp_password && !s.smtp_password->empty()) s.smtp_password = std::string(credential_service::kSecretMask);
  return json(s);
}

// The settings a send uses, the password in plain text; a password the locked host cannot read
// refuses the send before anything is built.
std::expected<models::EmailSettings, BoundaryError> settings_for_sending(db::Database& db) {
  auto settings = email_service::load_email_settings(db);
  if (!settings) return std::unexpected(service_error(settings.error()));
  auto key = credential_service::session_key_for_thread();
  if (settings->smtp_password) {
    // Only a password in encrypted form needs the session password, so one stored as plain text
    // can be used while the host is locked. The refusal comes before decryption is tried, and the
    // client is told about the lock instead of getting a failed login at the mail server.
    if (settings->smtp_password->size() >= 4 && credential_service::is_encrypted_form(*settings->smtp_password) &&
        !credential_service::session_password(*key))
      return std::unexpected(host_locked_error("mail password"));
    // The plain text replaces the stored form only in this loaded copy, which goes to the sender.
    // It must not be written back or put in a reply; replies go through `masked`.
    settings->smtp_password = credential_service::decrypt_if_encrypted(db, *key, *settings->smtp_password);
  }
  return std::move(*settings);
}

// One message's options: it ends by the message limit from now.
email_service::SmtpOptions one_message() {
  email_service::SmtpOptions options;
  // The deadline is a fixed point in time, not a duration. Callers make the options just before
  // sending, so that loading settings doesn't use up the message's time, and batches make new ones
  // for each message.
  options.deadline = Clock::now() + outside::outside_limits().message;
  return options;
}

// A message that failed because its time ran out is the client's to try again, told as such.
BoundaryResult sent_once(Result<EmailResult> result, const email_service::SmtpOptions& options) {
  if (!result) return std::unexpected(service_error(result.error()));
  // The 50 ms margin catches a send that gave up just short of its limit: a failure 10 ms before
  // the deadline is a timeout, one 200 ms before it is an ordinary failure. A message that
  // succeeded late is still reported as sent, since calling it a timeout would invite a second
  // copy.
  if (!result->success && options.deadline && Clock::now() + std::chrono::milliseconds(50) >= *options.deadline)
    return std::unexpected(BoundaryError::make("timeout", std::string(kMailTimeout)));
  // A send that failed for another reason is still a normal reply, with `success` false and the
  // sender's message inside.
  return json(*result);
}

// A batch starts no message once its time is spent; those left are listed as not sent.
struct Budget {
  // The clock starts when the object is made, so handlers create it after the settings are loaded
  // and right before the first message.
  Clock::time_point start_by = Clock::now() + outside::outside_limits().batch;
  // This only stops new messages from starting. One begun just before `start_by` still has its own
  // full message limit, so a batch can last about the batch limit plus one message.
  bool spent() const { return Clock::now() >= start_by; }
};

// Failures of single messages stay in their rows. Only a failure of the whole run becomes an
// error.
BoundaryResult rows_reply(Result<std::vector<giving::StatementEmailResult>> rows) {
  if (!rows) return std::unexpected(service_error(rows.error()));
  return json(*rows);
}

}  // namespace

BoundaryResult get_email_settings(RemoteSession& session, json) {
  auto settings = email_service::load_email_settings(*session.database);
  if (!settings) return std::unexpected(service_error(settings.error()));
  return masked(std::move(*settings));
}

BoundaryResult update_email_settings(RemoteSession& session, json given) {
  auto sent = declared_member<models::EmailSettings>("update_email_settings", given, "settings");
  if (!sent) return std::unexpected(std::move(sent.error()));
  db::Database& db = *session.database;
  // The settings as sent are checked before anything is loaded or encrypted, so a bad value is
  // refused even when the host is locked.
  if (auto ok = email_service::check_email_settings(*sent); !ok) return std::unexpected(service_error(ok.error()));
  auto stored = email_service::load_email_settings(db);
  if (!stored) return std::unexpected(service_error(stored.error()));
  models::EmailSettings row = *sent;
  // Left out or sent back as the mask, the stored password stays as it is stored.
  if (!sent->smtp_password || *sent->smtp_password == credential_service::kSecretMask) {
    // The stored form is copied across as it is, without decrypting, so the other settings can be
    // changed while the host is locked. Saving the mask itself would lose the real password.
    row.smtp_password = stored->smtp_password;
  } else if (!sent->smtp_password->empty()) {
    // Only a new password that isn't empty has to be encrypted, so only it needs an unlocked host.
    // An empty text takes neither branch and stays empty in `row`.
    auto key = require_host_unlocked(db, "mail password");
    if (!key) {
      // Just the words change for a locked host, because here the password is being stored and not
      // read. The code stays `host_locked`, and other errors pass through untouched.
      BoundaryError e = std::move(key.error());
      if (e.code == "host_locked")
        e.message =
            "The host machine is locked, so a new mail password can't be stored encrypted. Unlock Velquorn on the "
            "host machine, then save again.";
      return std::unexpected(std::move(e));
    }
    auto encrypted = credential_service::encrypt_if_enabled(db, **key, *sent->smtp_password);
    if (!encrypted) return std::unexpected(service_error(encrypted.error()));
    row.smtp_password = std::move(*encrypted);
  }
  if (auto written = email_service::update_email_settings_row(db, row); !written)
    return std::unexpected(service_error(written.error()));
  // The answer is loaded again from the database and goes through `masked`, so neither the new
  // password nor its encrypted form is sent back.
  return get_email_settings(session, nullptr);
}

BoundaryResult test_email_settings(RemoteSession& session, json given) {
  auto read = read_declared_args("test_email_settings", given);
  if (!read) return std::unexpected(std::move(read.error()));
  // The address is refused in the remote reader's words when it is not a text, as it always was.
  if (const json& sent = (*read)["request"]; sent.contains("recipient_email") && !sent["recipient_email"].is_string())
    return std::unexpected(invalid_args(
        fmt::format("invalid type: {}, expected a string", args::describe_found(sent["recipient_email"]))));
  // A request without a recipient wasn't caught above, since that check looks only at a member
  // that is present. It is left to the model's own reader.
  auto test = member_as<models::TestEmailRequest>(*read, "request");
  if (!test) return std::unexpected(std::move(test.error()));
  const std::string recipient = std::move(test->recipient_email);
  // The address is checked before the settings are loaded, so a mistyped one is refused without
  // the stored password being decrypted.
  if (auto ok = validation_service::validate_email(recipient, "Recipient email"); !ok)
    return std::unexpected(service_error(ok.error()));
  auto settings = settings_for_sending(*session.database);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const auto options = one_message();
  // The same `options` go to the sender and to `sent_once`, which needs that very deadline to tell
  // a timeout from another failure.
  return sent_once(email_service::send_test_email(*session.database, recipient, *settings, options), options);
}

BoundaryResult send_entity_email(RemoteSession& session, json given) {
  auto request = declared_member<email_service::SendEmailRequest>("send_entity_email", given, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  if (auto ok = validation_service::validate_email(request->recipient_email, "Recipient email"); !ok)
    return std::unexpected(service_error(ok.error()));
  // Any other kind is refused here, before the settings are loaded and the message's time starts
  // to run.
  static constexpr std::string_view kKinds[] = {"invoice", "estimate", "credit_memo"};
  if (auto ok = validation_service::validate_one_of(request->entity_type, kKinds, "Entity type"); !ok)
    return std::unexpected(service_error(ok.error()));
  auto settings = settings_for_sending(*session.database);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const auto options = one_message();
  return sent_once(email_service::send_document_email_from_request(*session.database, *request, *settings, options),
                   options);
}

BoundaryResult email_customer_statement(RemoteSession& session, json given) {
  auto a = read_declared_args("email_customer_statement", given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  // The statement is built before the settings are loaded, so a failure to build it is reported
  // whatever state the mail settings are in, and the building doesn't count against the message's
  // time.
  auto statement = customer_statement_service::build_customer_statement(
      db, (*a)["customer_id"].get<std::int64_t>(), (*a)["start_date"].get<std::string>(),
      (*a)["end_date"].get<std::string>());
  if (!statement) return std::unexpected(service_error(statement.error()));
  auto settings = settings_for_sending(db);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const auto options = one_message();
  return sent_once(customer_statement_email::send_customer_statement_email(db, *statement, *settings, options),
                   options);
}

BoundaryResult email_customer_statements(RemoteSession& session, json given) {
  auto a = read_declared_args("email_customer_statements", given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  std::vector<giving::StatementEmailResult> rows;
  // Each id gets a row in the order sent, with the name and address still blank. The first
  // callback below fills them in once the statement is known.
  for (const auto& id : (*a)["customer_ids"]) rows.push_back({id.get<std::int64_t>(), "", std::nullopt, false, ""});
  const std::string start = (*a)["start_date"].get<std::string>();
  const std::string end = (*a)["end_date"].get<std::string>();
  auto settings = settings_for_sending(db);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const Budget budget;
  // `send_each_once` gets two callbacks: one prepares a row's statement and the other sends it.
  // Both borrow `db`, `settings` and the budget by reference, so these must outlive the call.
  return rows_reply(statement_email::send_each_once(
      std::move(rows),
      [&](giving::StatementEmailResult& row) -> Result<customer_statement_service::CustomerStatement> {
        // Spent time is returned as a failure of this one row and doesn't end the run, so the
        // client sees which customers are left to send again.
        if (budget.spent()) return fail(AppError::other(std::string(kNoTimeLeft)));
        auto statement = customer_statement_service::build_customer_statement(db, row.customer_id, start, end);
        if (statement) {
          // Copied as soon as the statement is built, so the row can name the customer and address
          // even if the send that follows fails.
          row.customer_name = statement->customer_name;
          row.email = statement->email;
        }
        return statement;
      },
      [&](const customer_statement_service::CustomerStatement& statement) {
        return customer_statement_email::send_customer_statement_email(db, statement, *settings, one_message());
      }));
}

namespace {

// Sends one giving document, a gift receipt when `receipt` is true and a statement otherwise. It
// takes the load's result as it comes, so both callers share the same handling: a failed load is
// answered first, before the settings are read.
BoundaryResult send_giving(RemoteSession& session, Result<giving::GivingStatement> statement, bool receipt) {
  if (!statement) return std::unexpected(service_error(statement.error()));
  db::Database& db = *session.database;
  auto settings = settings_for_sending(db);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const auto options = one_message();
  auto outcome = giving_email::send_giving_email(db, *statement, receipt, *settings, options);
  // The error is wrapped as a failed result so that it leaves through `sent_once`, which answers
  // it as a service error. An outcome that did arrive is converted first, so the timeout rule
  // applies to it as to other single messages.
  if (!outcome) return sent_once(fail(std::move(outcome.error())), options);
  return sent_once(giving_email::as_email_result(std::move(*outcome)), options);
}

}  // namespace

BoundaryResult email_gift_receipt(RemoteSession& session, json given) {
  auto a = read_declared_args("email_gift_receipt", given);
  if (!a) return std::unexpected(std::move(a.error()));
  return send_giving(session,
                     giving::load_gift_receipt(*session.database, (*a)["source_type"].get<std::string>(),
                                               (*a)["source_id"].get<std::int64_t>()),
                     true);
}

BoundaryResult email_giving_statement(RemoteSession& session, json given) {
  auto a = read_declared_args("email_giving_statement", given);
  if (!a) return std::unexpected(std::move(a.error()));
  return send_giving(session,
                     giving::load_giving_statement(*session.database, (*a)["customer_id"].get<std::int64_t>(),
                                                   (*a)["start_date"].get<std::string>(),
                                                   (*a)["end_date"].get<std::string>()),
                     false);
}

BoundaryResult email_giving_statements(RemoteSession& session, json given) {
  auto a = read_declared_args("email_giving_statements", given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  const std::string start = (*a)["start_date"].get<std::string>();
  const std::string end = (*a)["end_date"].get<std::string>();
  auto donors = giving::query_giving_donors(db, start, end);
  if (!donors) return std::unexpected(service_error(donors.error()));
  auto settings = settings_for_sending(db);
  if (!settings) return std::unexpected(std::move(settings.error()));
  std::vector<giving::StatementEmailResult> rows;
  // The donor query already gives names and addresses, so the rows start complete and the first
  // callback takes its row as const, unlike the one for customer statements.
  for (auto& d : *donors) rows.push_back({d.customer_id, std::move(d.customer_name), std::move(d.email), false, ""});
  const Budget budget;
  return rows_reply(statement_email::send_each_once(
      std::move(rows),
      [&](const giving::StatementEmailResult& row) -> Result<giving::GivingStatement> {
        // The budget is asked before the statement is loaded, so once time is up the remaining
        // donors cost no further database work here.
        if (budget.spent()) return fail(AppError::other(std::string(kNoTimeLeft)));
        return giving::load_giving_statement(db, row.customer_id, start, end);
      },
      [&](const giving::GivingStatement& statement) -> Result<EmailResult> {
        auto outcome = giving_email::send_giving_email(db, statement, false, *settings, one_message());
        if (!outcome) return fail(std::move(outcome.error()));
        return giving_email::as_email_result(std::move(*outcome));
      }));
}

BoundaryResult email_pay_stub(RemoteSession& session, json given) {
  auto a = read_declared_args("email_pay_stub", given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  auto settings = settings_for_sending(db);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // The pay stub is both built and sent inside the call below, so the message's deadline covers
  // the two together.
  const auto options = one_message();
  return sent_once(pdf_service::send_pay_stub_email(db, (*a)["pay_run_id"].get<std::int64_t>(),
                                                    (*a)["employee_id"].get<std::int64_t>(), *settings, options),
                   options);
}

BoundaryResult process_pending_reminders(RemoteSession& session, json) {
  db::Database& db = *session.database;
  auto settings = settings_for_sending(db);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // Unfinished settings refuse the whole run at once, instead of letting each reminder fail for
  // the same reason.
  if (!settings->is_configured)
    return std::unexpected(BoundaryError::make(
        "validation", "Email isn't set up yet \u2014 set it up under Settings \u2192 Email to send reminders."));
  const Budget budget;
  auto run = reminder_service::send_pending_reminders(
      db, *settings,
      [&](const models::EmailSettings& s, const email_service::SendEmailRequest& request) -> Result<EmailResult> {
        // Out of time is returned here as an unsuccessful result and not as an error, and "Not
        // sent: " is added by hand because these messages don't pass through `send_each_once`.
        if (budget.spent()) return EmailResult{false, "Not sent: " + std::string(kNoTimeLeft), std::nullopt};
        // Each reminder gets a deadline of its own, counted from its own start, while the budget
        // above bounds when the last one may begin.
        return email_service::send_document_email_from_request(db, request, s, one_message());
      });
  if (!run) return std::unexpected(service_error(run.error()));
  return json(*run);
}

}  // namespace velquorn::boundary::commands::mail
