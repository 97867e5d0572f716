/*
 * Registers the sales-receipt commands, nearly all of them bound directly to the service; the one
 * wrapper fills in an empty filter for the list. The handlers work from the database alone, with
 * no session key or platform.
 */
#include "commands/sales/sales_receipt_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "models/sales/money_in.h"
#include "models/sales/payments.h"
#include "services/sales/sales_receipt_service.h"

namespace velquorn {

namespace sales_receipt_commands {
namespace {

// A filter left out becomes a default-built one, so the service always receives a filter and needs
// no case for its absence.
Result<std::vector<models::SalesReceipt>> get_sales_receipts(db::Database& db,
                                                             std::optional<models::SalesReceiptFilter> filter) {
  return sales_receipt_service::query_sales_receipts(db, filter.value_or(models::SalesReceiptFilter{}));
}

}  // namespace
}  // namespace sales_receipt_commands

void register_sales_receipt_commands(app::CommandTable& table) {
  using namespace registering;
  namespace sc = sales_receipt_commands;
  const auto db = state<db::Database>("db");

  // The new receipt, then its customer.
  table.add("create_sales_receipt",
            app::Contract{Area::sales, Effect::write}
                .record("ReceiptArgs")
                .writes({.table = "sales_receipts",
                         .finish = Finish::write,
                         .announces = {{{.table = "customers", .path = "customer_id", .in_reply = true}}}}),
            CommandKind::Async,
            &sales_receipt_service::record_sales_receipt, db, arg<models::SalesReceipt>("receipt"));
  // A read that takes no arguments; asking for a number is a separate command from recording the
  // receipt.
  table.add("next_sales_receipt_number",
            app::Contract{Area::sales, Effect::read}.unrouted(),
            CommandKind::Async,
            &sales_receipt_service::generate_sales_receipt_number, db);
  table.add("get_sales_receipt", app::Contract{Area::sales, Effect::read}.unrouted(), CommandKind::Async,
            &sales_receipt_service::load_sales_receipt, db, arg<std::int64_t>("id"));
  // Voiding names the receipt by id and asks for neither lease nor version, and unlike creation
  // its contract announces no customer.
  table.add("void_sales_receipt",
            app::Contract{Area::sales, Effect::write}.record("IdArgs").writes(
                {.table = "sales_receipts", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Async,
            &sales_receipt_service::run_sales_receipt_void, db, arg<std::int64_t>("id"));
  // Bound as optional, which is why the handler takes an optional filter and supplies the default
  // itself.
  table.add("get_sales_receipts", app::Contract{Area::sales, Effect::read}.record("ReceiptListArgs"),
            CommandKind::Async, &sc::get_sales_receipts, db, app::opt<models::SalesReceiptFilter>("filter"));
}

}  // namespace velquorn
