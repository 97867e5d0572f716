/*
 * Enters the commands for money received from customers and for returned checks in the command
 * table. Receiving a payment or returning a check can touch several invoices, so their contracts
 * list which rows to announce. Where the reply names those rows, they are taken from paths in it;
 * where a payment is deleted, a query finds them beforehand, as the rows it reads may be gone
 * afterwards.
 */
#include "commands/sales/received_payment_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "models/sales/money_in.h"
#include "services/sales/received_payment_service.h"
#include "services/sales/returned_check_service.h"

namespace velquorn {

namespace received_payment_commands {
namespace {

// Supplies 200 when no limit is given. Only an absent limit is replaced: 50 stays 50, and 0 stays
// 0. An absent customer is passed on as absent, for the service to interpret.
Result<std::vector<models::ReceivedPayment>> get_received_payments(db::Database& db,
                                                                   std::optional<std::int64_t> customer_id,
                                                                   std::optional<std::int64_t> limit) {
  return received_payment_service::query_received_payments(db, customer_id, limit.value_or(200));
}

}  // namespace
}  // namespace received_payment_commands

// The lookup for delete_received_payment skips voided shares and those with a returns_payment_id.
// With live shares on invoices 4 and 9 and a voided one on 7, it yields 4 and 9, in the order of
// the share ids. It has no DISTINCT, so two live shares on one invoice yield that invoice twice.
void register_received_payment_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = received_payment_commands;
  const auto db = state<db::Database>("db");

  constexpr app::Contract writes{Area::sales, Effect::write};
  // The invoices the payment paid, then the credit its overpayment left.
  table.add("receive_customer_payment",
            writes.record("ReceivePaymentArgs")
                .writes({.table = "received_payments",
                         .announces = {{{.table = "invoices", .path = "lines.invoice_id", .in_reply = true},
                                        {.table = "customer_credits", .path = "credit_id", .in_reply = true}}}}),
            CommandKind::Async,
            &received_payment_service::record_customer_payment, db,
            arg<models::NewReceivedPayment>("payment"));
  table.add("get_received_payment", app::Contract{Area::sales, Effect::read}.record("IdArgs"), CommandKind::Async,
            &received_payment_service::load_received_payment, db, arg<std::int64_t>("id"));
  // Both arguments are bound with opt to match the std::optional parameters. The default limit is
  // set in the wrapper, not here, so a call without arguments is valid.
  table.add("get_received_payments", app::Contract{Area::sales, Effect::read}.record("ReceivedListArgs"),
            CommandKind::Async,
            &rc::get_received_payments, db, opt<std::int64_t>("customerId"),
            opt<std::int64_t>("limit"));
  // The invoices of the payment's live shares, read before it is removed.
  table.add("delete_received_payment",
            writes.record("IdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "received_payments",
                         .id_path = "id",
                         .announces = {{{.table = "invoices",
                                         .lookup = "SELECT invoice_id FROM payments WHERE received_payment_id = ?1 "
                                                   "AND voided_at IS NULL AND returns_payment_id IS NULL ORDER BY id"}}}}),
            CommandKind::Async,
            &received_payment_service::remove_received_payment, db, arg<std::int64_t>("id"));
  table.add("get_open_invoices_for_payment", app::Contract{Area::sales, Effect::read}.record("CustomerIdArgs"),
            CommandKind::Async,
            &received_payment_service::query_open_invoices_for_customer, db, arg<std::int64_t>("customerId"));
  // The invoices the returned check reopened, then the fee's invoice.
  table.add("record_returned_check",
            writes.record("ReturnCheckArgs")
                .writes({.table = "invoices",
                         .announces = {{{.table = "invoices", .path = "reopened_invoice_ids", .in_reply = true},
                                        {.table = "invoices", .path = "fee_invoice_id", .in_reply = true}}}}),
            CommandKind::Async,
            &returned_check_service::process_returned_check, db, arg<models::ReturnCheck>("request"));
  // The returned item is named by two values together, a source type and an id, passed in that
  // order. The reply is null, so it carries no invoice ids, unlike the reply of
  // record_returned_check.
  table.add("undo_returned_check",
            writes.record("UndoReturnArgs").replies(ReplyKind::null).writes({.table = "invoices", .finish = Finish::none}),
            CommandKind::Async,
            &returned_check_service::reverse_returned_check, db, arg<std::string>("sourceType"),
            arg<std::int64_t>("sourceId"));
}

}  // namespace velquorn
