/*
 * Binds the three tax rate commands directly to the tax rate service, with no adapter in between,
 * so validation and storage are left to the service functions named here.
 */
#include "commands/sales_tax/tax_rate_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

void register_tax_rate_commands(app::CommandTable& table) {
  using namespace registering;
  using tax_rate_service::TaxRate;

  table.add("get_tax_rates",
            app::Contract{Area::books, Effect::read}.any(),
            CommandKind::Async, &tax_rate_service::query_active_tax_rates,
            state<db::Database>("db"));
  table.add("create_tax_rate",
            app::Contract{Area::books, Effect::write}.record("TaxRateArgs").writes({.table = "tax_rates", .finish = Finish::create}),
            CommandKind::Async, &tax_rate_service::insert_tax_rate_row, state<db::Database>("db"),
            arg<TaxRate>("rate"));
  // Creating and updating take the same "rate" argument. Only the update needs to find an existing
  // row, so it alone names the path "rate.id" and the error for a rate sent without an id.
  table.add("update_tax_rate",
            app::Contract{Area::books, Effect::write}
                .record("TaxRateArgs")
                .writes({.table = "tax_rates",
                         .finish = Finish::update,
                         .id_path = "rate.id",
                         .missing_id = {"validation", "Validation error: Tax rate ID required"}}),
            CommandKind::Async, &tax_rate_service::update_tax_rate_row, state<db::Database>("db"),
            arg<TaxRate>("rate"));
}

}  // namespace velquorn
