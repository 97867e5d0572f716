/*
 * Maps operation names to handlers written by hand, using one constant table sorted by name. The
 * three public functions search it through the same binary lookup, so the order of the rows is a
 * rule the code depends on and the compiler checks. An operation that isn't in the table gets a
 * null handler, false or no row, never an error. The table is constant, so lookups share no
 * changing state.
 */
#include "boundary/commands/hand_written.h"

#include <algorithm>
#include <iterator>

#include "boundary/commands/outside_servers.h"
#include "boundary/commands/recurring_invoice_mail.h"

namespace velquorn::boundary::commands {

namespace {

// One operation, its handler, and optionally the row whose version that handler checks itself. The
// rows below leave out `versioned`, so its views are empty and both version questions are answered
// with no.
struct HandWritten {
  std::string_view operation;
  OperationHandler handler;
  VersionedRow versioned{};  // none when its table is empty
};

// In byte order of the names.
constexpr HandWritten kHandWritten[] = {
    {"add_qbwc_connection", &web_connector::add_qbwc_connection},
    {"create_stripe_payment_link", &card_payments::create_stripe_payment_link},
    {"email_customer_statement", &mail::email_customer_statement},
    {"email_customer_statements", &mail::email_customer_statements},
    {"email_gift_receipt", &mail::email_gift_receipt},
    {"email_giving_statement", &mail::email_giving_statement},
    {"email_giving_statements", &mail::email_giving_statements},
    {"email_pay_stub", &mail::email_pay_stub},
    {"generate_recurring_invoice", &recurring_invoice_mail::generate_recurring_invoice},
    {"get_email_settings", &mail::get_email_settings},
    {"get_payment_settings", &card_payments::get_payment_settings},
    {"process_pending_reminders", &mail::process_pending_reminders},
    {"process_recurring_invoices", &recurring_invoice_mail::process_recurring_invoices},
    {"reconcile_invoice_payment", &card_payments::reconcile_invoice_payment},
    {"send_entity_email", &mail::send_entity_email},
    {"simplefin_claim_token", &bank_feed::simplefin_claim_token},
    {"simplefin_get_accounts", &bank_feed::simplefin_get_accounts},
    {"simplefin_sync", &bank_feed::simplefin_sync},
    {"simplefin_sync_account", &bank_feed::simplefin_sync_account},
    {"test_email_settings", &mail::test_email_settings},
    {"update_email_settings", &mail::update_email_settings},
    {"update_payment_settings", &card_payments::update_payment_settings},
    {"update_qbwc_connection", &web_connector::update_qbwc_connection},
};

// `lower_bound` finds nothing reliable in an unsorted table, so a row added in the wrong place
// stops the build. Equal names would pass this check, and the first of them would be used.
static_assert(std::ranges::is_sorted(kHandWritten, {}, &HandWritten::operation));

}  // namespace

namespace {

const HandWritten* find_hand_written(std::string_view operation) {
  const auto it = std::ranges::lower_bound(kHandWritten, operation, {}, &HandWritten::operation);
  // `lower_bound` gives the first name not less than the one asked for, which needn't be equal:
  // "simplefin" lands on "simplefin_claim_token" and is rejected by the comparison. The end is
  // tested first because a name past the last row has no element to look at.
  return it != std::end(kHandWritten) && it->operation == operation ? &*it : nullptr;
}

}  // namespace

OperationHandler hand_written_handler(std::string_view operation) {
  const HandWritten* found = find_hand_written(operation);
  return found ? found->handler : nullptr;
}

bool hand_written_checks_version(std::string_view operation) {
  const HandWritten* found = find_hand_written(operation);
  return found && !found->versioned.table.empty();
}

std::optional<VersionedRow> hand_written_versioned_row(std::string_view operation) {
  const HandWritten* found = find_hand_written(operation);
  // An empty table name means the handler checks no version, and it is answered like an unknown
  // operation. The test must agree with `hand_written_checks_version`.
  if (!found || found->versioned.table.empty()) return std::nullopt;
  return found->versioned;
}

}  // namespace velquorn::boundary::commands
