#include "commands/sales/received_payment_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "db/database.h"
#include "models/sales/money_in.h"
#include "services/sales/received_payment_service.h"
#include "services/sales/returned_check_service.h"

namespace velquorn {

namespace received_payment_commands {
namespace {

Result<models::ReceivedPayment> receive_customer_payment(db::Database& db,
                                                         models::NewReceivedPayment payment) {
  return received_payment_service::record_customer_payment(db, payment);
}

Result<models::ReceivedPayment> get_received_payment(db::Database& db, std::int64_t id) {
  return received_payment_service::load_received_payment(db, id);
}

Result<std::vector<models::ReceivedPayment>> get_received_payments(db::Database& db,
                                                                   std::optional<std::int64_t> customer_id,
                                                                   std::optional<std::int64_t> limit) {
  return received_payment_service::query_received_payments(db, customer_id, limit.value_or(200));
}

Status delete_received_payment(db::Database& db, std::int64_t id) {
  return received_payment_service::remove_received_payment(db, id);
}

Result<std::vector<models::PayableInvoice>> get_open_invoices_for_payment(db::Database& db,
                                                                          std::int64_t customer_id) {
  return received_payment_service::query_open_invoices_for_customer(db, customer_id);
}

Result<models::ReturnCheckResult> record_returned_check(db::Database& db, models::ReturnCheck request) {
  return returned_check_service::process_returned_check(db, request);
}

Status undo_returned_check(db::Database& db, std::string source_type, std::int64_t source_id) {
  return returned_check_service::reverse_returned_check(db, source_type, source_id);
}

}  // namespace
}  // namespace received_payment_commands

void register_received_payment_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::opt;
  using app::state;
  namespace rc = received_payment_commands;
  const auto db = state<db::Database>("db");

  constexpr app::Contract writes{Area::sales, Effect::write};
  // These three announce the invoices they touched by their own host steps.
  table.add("receive_customer_payment", writes.record("ReceivePaymentArgs"), CommandKind::Async,
            &rc::receive_customer_payment, db, arg<models::NewReceivedPayment>("payment"));
  table.add("get_received_payment", app::Contract{Area::sales, Effect::read}.record("IdArgs"), CommandKind::Async,
            &rc::get_received_payment, db, arg<std::int64_t>("id"));
  table.add("get_received_payments", app::Contract{Area::sales, Effect::read}.record("ReceivedListArgs"),
            CommandKind::Async,
            &rc::get_received_payments, db, opt<std::int64_t>("customerId"),
            opt<std::int64_t>("limit"));
  table.add("delete_received_payment", writes.record("IdArgs"), CommandKind::Async,
            &rc::delete_received_payment, db, arg<std::int64_t>("id"));
  table.add("get_open_invoices_for_payment", app::Contract{Area::sales, Effect::read}.record("CustomerIdArgs"),
            CommandKind::Async,
            &rc::get_open_invoices_for_payment, db, arg<std::int64_t>("customerId"));
  table.add("record_returned_check", writes.record("ReturnCheckArgs"), CommandKind::Async,
            &rc::record_returned_check, db, arg<models::ReturnCheck>("request"));
  table.add("undo_returned_check",
            writes.record("UndoReturnArgs").replies(ReplyKind::null).writes({.table = "invoices", .finish = Finish::none}),
            CommandKind::Async,
            &rc::undo_returned_check, db, arg<std::string>("sourceType"),
            arg<std::int64_t>("sourceId"));
}

}  // namespace velquorn
