/*
 * Carries out sales requests from a remote session by calling the sales services and telling the
 * host which rows changed. Removals that must name a related invoice pass a static description to
 * run_removal_with_lookup. Handlers that learn the affected rows from the service's result go
 * through announced_write. The recurring handlers let the service store its invoices first and
 * open a write afterwards in finish_generated. delete_invoice spells out its own steps because it
 * checks for another holder and for a refusal first. Within a write the order is begin, service,
 * notices, commit, and an error returns before the commit.
 */
#include "boundary/commands/sales_handlers.h"

#include <string_view>
#include <utility>
#include <vector>

#include "boundary/commands/handler_args.h"
#include "boundary/commands/removal_with_lookup.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/received_payment_service.h"
#include "services/sales/recurring_invoice_service.h"
#include "services/sales/returned_check_service.h"
#include "services/sales/write_off_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::sales {

namespace {

// The schemas refer to these field arrays, so both sit at namespace scope, with the array defined
// ahead of the schema that uses it.
const args::Field kSalesPaymentIdFields[] = {{.name = "payment_id"}};
const args::Schema kSalesPaymentIdArgs{"PaymentIdArgs", kSalesPaymentIdFields};
const args::Field kCreditIdFields[] = {{.name = "credit_id"}};
const args::Schema kCreditIdArgs{"CreditIdArgs", kCreditIdFields};
const args::Field kReceivePaymentFields[] = {
    {.name = "payment", .type = args::Type::object, .object_name = "NewReceivedPayment"}};
const args::Schema kReceivePaymentArgs{"ReceivePaymentArgs", kReceivePaymentFields};
const args::Field kReturnCheckFields[] = {{.name = "request", .type = args::Type::object, .object_name = "ReturnCheck"}};
const args::Schema kReturnCheckArgs{"ReturnCheckArgs", kReturnCheckFields};
// The list field below keeps the address of this item, so it has to be a lasting object and not a
// temporary. The elements are converted to models::CreditUse in apply_customer_credits.
const args::Field kCreditUseItem{.name = "item", .type = args::Type::value};
const args::Field kApplyCreditsFields[] = {{.name = "customer_id"},
                                           {.name = "uses", .type = args::Type::list, .item = &kCreditUseItem}};
const args::Schema kApplyCreditsArgs{"ApplyCreditsArgs", kApplyCreditsFields};

// Runs `change` (answering the reply and the rows to announce, in order) inside one remote write.
template <class Change>
BoundaryResult announced_write(RemoteSession& session, Change&& change) {
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  std::vector<std::pair<std::string_view, std::int64_t>> rows;
  // `change` fills `rows` as it works, and they are read only once it has succeeded, so a failed
  // service call announces nothing and never reaches the commit.
  auto reply = change(write.database(), rows);
  if (!reply) return std::unexpected(service_error(reply.error()));
  for (const auto& [table, id] : rows) write.announce(table, id);
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return std::move(*reply);
}

using Announced = std::vector<std::pair<std::string_view, std::int64_t>>;

}  // namespace

// Passes three gates in order, all inside the write: the write must begin, nobody else may hold
// the invoice, and the service must have no reason to refuse. Only then is the invoice deleted, so
// nothing can be refused after the removal except by the service's own repeated check or a failing
// host step.
BoundaryResult delete_invoice(RemoteSession& session, json given) {
  auto read = args::read(args::kIdArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  const std::int64_t id = (*read)["id"].get<std::int64_t>();
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.check_not_held_by_other("invoices", id); !r) return std::unexpected(std::move(r.error()));
  // The same check the service makes again inside this transaction; here its refusal is a
  // business rule, not a failure of the host.
  auto refusal = invoice_service::invoice_deletion_refusal(write.database(), id);
  // There are two layers to unwrap. The outer one fails when the check itself could not be made,
  // which is a service error. The inner one is empty when deletion is allowed, and otherwise holds
  // the text that goes back to the client.
  if (!refusal) return std::unexpected(service_error(refusal.error()));
  if (*refusal) return std::unexpected(BoundaryError::make("business_rule", std::move(**refusal)));
  if (auto r = invoice_service::delete_invoice(write.database(), id); !r)
    return std::unexpected(service_error(r.error()));
  // Comes after the service call and before the commit, so a failed finish also keeps the deletion
  // from being committed.
  if (auto r = write.finish(Finish::write, "invoices", id); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
}

// The lookup reads the payment's own row, which is why it cannot wait until after the removal. The
// description is static since it is the same for all requests; only the id varies.
BoundaryResult delete_payment(RemoteSession& session, json given) {
  static const RemovalWithLookup kRemoval{
      .schema = &kSalesPaymentIdArgs,
      .id_member = "payment_id",
      .lookup_sql = "SELECT invoice_id FROM payments WHERE id = ?1",
      .notice_table = "invoices",
      .remove = &invoice_payment_service::delete_invoice_payment,
  };
  return run_removal_with_lookup(kRemoval, session, given);
}

// Parses the payment before any write is opened, so malformed arguments never start a transaction.
// The service decides how the money is spread, and its result supplies the rows: a payment with
// lines for invoices 4 and 9 that leaves credit 2 announces invoices 4, invoices 9,
// customer_credits 2.
BoundaryResult receive_customer_payment(RemoteSession& session, json given) {
  auto payment = read_member<models::NewReceivedPayment>(kReceivePaymentArgs, given, "payment");
  if (!payment) return std::unexpected(std::move(payment.error()));
  return announced_write(session, [&](db::Database& db, Announced& rows) -> Result<json> {
    auto saved = received_payment_service::record_customer_payment(db, *payment);
    if (!saved) return fail(saved.error());
    for (const auto& line : saved->lines) rows.emplace_back("invoices", line.invoice_id);
    // The credit id is present only when the payment left a credit, so without one the notices end
    // with the invoices.
    if (saved->credit_id) rows.emplace_back("customer_credits", *saved->credit_id);
    return json(*saved);
  });
}

// The affected invoices are known only from the service's result, so the rows are gathered after
// it returns. If nothing was reopened and no fee was charged, the list stays empty and the write
// commits without notices.
BoundaryResult record_returned_check(RemoteSession& session, json given) {
  auto request = read_member<models::ReturnCheck>(kReturnCheckArgs, given, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  return announced_write(session, [&](db::Database& db, Announced& rows) -> Result<json> {
    auto result = returned_check_service::process_returned_check(db, *request);
    if (!result) return fail(result.error());
    for (const auto id : result->reopened_invoice_ids) rows.emplace_back("invoices", id);
    if (result->fee_invoice_id) rows.emplace_back("invoices", *result->fee_invoice_id);
    return json(*result);
  });
}

// Here the rows come from the request itself, as the service answers only success or failure. They
// are added after it succeeds. Uses are not merged: two uses of credit 5 on invoices 1 and 2 give
// invoices 1, customer_credits 5, invoices 2, customer_credits 5.
BoundaryResult apply_customer_credits(RemoteSession& session, json given) {
  auto uses = read_member<std::vector<models::CreditUse>>(kApplyCreditsArgs, given, "uses");
  if (!uses) return std::unexpected(std::move(uses.error()));
  // The id is copied out of the temporary read result within this statement, so nothing refers to
  // that result later.
  const std::int64_t customer = args::read(kApplyCreditsArgs, given)->at("customer_id").get<std::int64_t>();
  return announced_write(session, [&](db::Database& db, Announced& rows) -> Result<json> {
    if (auto r = received_payment_service::apply_credit_uses(db, customer, *uses); !r) return fail(r.error());
    for (const auto& use : *uses) {
      rows.emplace_back("invoices", use.invoice_id);
      rows.emplace_back("customer_credits", use.credit_id);
    }
    return json(nullptr);
  });
}

// One received payment can be shared among several invoices, so the lookup may answer many rows.
// ORDER BY id fixes the order of the notices, and without DISTINCT an invoice with two live shares
// is announced twice.
BoundaryResult delete_received_payment(RemoteSession& session, json given) {
  // The invoices of the payment's live shares, as the payment is loaded.
  static const RemovalWithLookup kRemoval{
      .schema = &args::kIdArgs,
      .id_member = "id",
      .lookup_sql = "SELECT invoice_id FROM payments WHERE received_payment_id = ?1 AND voided_at IS NULL "
                    "AND returns_payment_id IS NULL ORDER BY id",
      .notice_table = "invoices",
      .remove = &received_payment_service::remove_received_payment,
  };
  return run_removal_with_lookup(kRemoval, session, given);
}

// The invoice is found through the credit's application rows, and LIMIT 1 keeps this to one notice
// at most. A credit with no application row is still passed to the service, with nothing
// announced.
BoundaryResult reverse_write_off(RemoteSession& session, json given) {
  static const RemovalWithLookup kRemoval{
      .schema = &kCreditIdArgs,
      .id_member = "credit_id",
      .lookup_sql = "SELECT invoice_id FROM customer_credit_applications WHERE credit_id = ?1 LIMIT 1",
      .notice_table = "invoices",
      .remove = &write_off_service::undo_write_off,
  };
  return run_removal_with_lookup(kRemoval, session, given);
}

namespace {

// Stamps and announces invoices a template made, once they are stored: the service may have sent
// them by mail, which no transaction waits on, so the host's own steps follow in a short write of
// their own. Each invoice is finished as a create, before or after its template's notice.
BoundaryResult finish_generated(RemoteSession& session,
                                const std::vector<recurring_invoice_service::GeneratedRecurringInvoice>& made,
                                bool template_first) {
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  // All the invoices share this one write, so a failed finish returns before the commit for the
  // whole batch. With `template_first`, invoice 12 from template 3 gives recurring_invoices 3 and
  // then the finish of invoice 12; otherwise the two swap.
  for (const auto& g : made) {
    if (template_first) write.announce("recurring_invoices", g.recurring_invoice_id);
    if (auto r = write.finish(Finish::create, "invoices", g.invoice_id); !r) return std::unexpected(std::move(r.error()));
    if (!template_first) write.announce("recurring_invoices", g.recurring_invoice_id);
  }
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
}

}  // namespace

// The template is loaded and its invoice generated directly on the session's database, with no
// RemoteWrite open. A missing or unreadable template is answered as a service error before any
// invoice is attempted.
BoundaryResult generate_recurring_invoice(RemoteSession& session, json given) {
  auto read = args::read(args::kIdArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  db::Database& db = *session.database;
  auto stored = recurring_invoice_service::load_recurring_invoice(db, (*read)["id"].get<std::int64_t>());
  if (!stored) return std::unexpected(service_error(stored.error()));
  const auto key = credential_service::session_key_for_thread();
  auto made = recurring_invoice_service::generate_invoice(db, *key, *stored);
  if (!made) return std::unexpected(service_error(made.error()));
  // The invoice is already stored by now, so an error from here concerns only the stamping and the
  // notices. On success the null answer is dropped and the generated record is returned instead.
  if (auto r = finish_generated(session, {*made}, true); !r) return r;
  return json(*made);
}

// Takes no arguments; whatever the client sends is ignored. When no template is due, the write
// still begins and commits with nothing in it, and the reply is an empty list.
BoundaryResult process_recurring_invoices(RemoteSession& session, json) {
  const auto key = credential_service::session_key_for_thread();
  auto made = recurring_invoice_service::run_due_recurring_invoices(*session.database, *key);
  if (!made) return std::unexpected(service_error(made.error()));
  if (auto r = finish_generated(session, *made, false); !r) return r;
  return json(*made);
}

}  // namespace velquorn::boundary::commands::sales
