/*
 * Binds each payroll tax payment command directly to a service function, with no wrapper in
 * between. The two commands that change `tax_payments` carry a write contract, and the four that
 * compute or list carry a read one. All six share the one database state, which is bound ahead of
 * the named arguments.
 */
#include "commands/payroll/tax_payment_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/payroll/tax_liability_service.h"
#include "services/payroll/tax_payment_service.h"

namespace velquorn {

void register_tax_payment_commands(app::CommandTable& table) {
  using namespace registering;
  const auto db = state<db::Database>("db");
  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};
  // Payments leave no author, snapshot or notice: others see them when they read the list again.
  table.add("create_tax_payment",
            writes.record("TaxPaymentArgs").writes({.table = "tax_payments", .finish = Finish::none}),
            CommandKind::Async, &tax_payment_service::record_tax_payment, db, arg<models::TaxPayment>("payment"));
  // With `Finish::none` the contract names the table but gives no `id_path` for the deleted row.
  table.add("delete_tax_payment", writes.record("IdArgs").writes({.table = "tax_payments", .finish = Finish::none}),
            CommandKind::Async, &tax_payment_service::remove_tax_payment, db, arg<std::int64_t>("id"));
  // Arguments are bound by position after the database. Both are `Date`, so swapping them would
  // still compile and turn the period around.
  table.add("get_withholdings_owed", reads.record("PeriodArgs"), CommandKind::Async,
            &tax_payment_service::compute_withholdings_owed, db,
            arg<Date>("startDate"), arg<Date>("endDate"));
  table.add("get_tax_payments", reads.renamed("list_tax_payments").record("TaxPaymentListArgs"),
            CommandKind::Async, &tax_payment_service::load_tax_payments, db, app::dflt<models::TaxPaymentFilter>("filter"));
  table.add("get_tax_liability_summary", reads.record("YearArgs"), CommandKind::Async,
            &tax_liability_service::compute_tax_liability_summary, db, arg<std::int32_t>("year"));
  // Asked by pay run, not by year or period.
  table.add("get_voided_paychecks", reads.record("PayRunIdArgs"), CommandKind::Async,
            &tax_payment_service::load_voided_paychecks,
            db, arg<std::int64_t>("payRunId"));
}

}  // namespace velquorn
