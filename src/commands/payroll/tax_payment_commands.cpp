#include "commands/payroll/tax_payment_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/payroll/tax_liability_service.h"
#include "services/payroll/tax_payment_service.h"

namespace velquorn {

namespace tax_payment_commands {

Result<std::int64_t> create_tax_payment(db::Database& db, models::TaxPayment payment) {
  return tax_payment_service::record_tax_payment(db, std::move(payment));
}

Status delete_tax_payment(db::Database& db, std::int64_t id) {
  return tax_payment_service::remove_tax_payment(db, id);
}

Result<std::vector<models::WithholdingOwed>> get_withholdings_owed(db::Database& db,
                                                                   std::string start_date,
                                                                   std::string end_date) {
  return tax_payment_service::compute_withholdings_owed(db, start_date, end_date);
}

Result<std::vector<models::TaxPayment>> get_tax_payments(db::Database& db,
                                                         models::TaxPaymentFilter filter) {
  return tax_payment_service::load_tax_payments(db, filter);
}

Result<models::TaxLiabilitySummary> get_tax_liability_summary(db::Database& db, std::int32_t year) {
  return tax_liability_service::compute_tax_liability_summary(db, year);
}

Result<std::vector<models::VoidedPaycheck>> get_voided_paychecks(db::Database& db,
                                                                 std::int64_t pay_run_id) {
  return tax_payment_service::load_voided_paychecks(db, pay_run_id);
}

}  // namespace tax_payment_commands

void register_tax_payment_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace tc = tax_payment_commands;
  const auto db = state<db::Database>("db");
  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};
  // Payments leave no author, snapshot or notice: others see them when they read the list again.
  table.add("create_tax_payment",
            writes.record("TaxPaymentArgs").writes({.table = "tax_payments", .finish = Finish::none}),
            CommandKind::Async, &tc::create_tax_payment, db, arg<models::TaxPayment>("payment"));
  table.add("delete_tax_payment", writes.record("IdArgs").writes({.table = "tax_payments", .finish = Finish::none}),
            CommandKind::Async, &tc::delete_tax_payment, db, arg<std::int64_t>("id"));
  table.add("get_withholdings_owed", reads.record("PeriodArgs"), CommandKind::Async, &tc::get_withholdings_owed, db,
            arg<Date>("startDate"), arg<Date>("endDate"));
  table.add("get_tax_payments", reads.renamed("list_tax_payments").record("TaxPaymentListArgs"),
            CommandKind::Async, &tc::get_tax_payments, db, app::dflt<models::TaxPaymentFilter>("filter"));
  table.add("get_tax_liability_summary", reads.record("YearArgs"), CommandKind::Async,
            &tc::get_tax_liability_summary, db, arg<std::int32_t>("year"));
  table.add("get_voided_paychecks", reads.record("PayRunIdArgs"), CommandKind::Async, &tc::get_voided_paychecks,
            db, arg<std::int64_t>("payRunId"));
}

}  // namespace velquorn
