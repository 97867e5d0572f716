#include "commands/sales/reminder_commands.h"

#include "app/command_table.h"
#include "common/clock.h"
#include "db/database.h"

namespace velquorn {

namespace reminder_commands {

Result<reminder_service::LateFeeResult> apply_invoice_late_fee(db::Database& db, std::int64_t invoice_id,
                                                               std::optional<std::string> as_of) {
  return reminder_service::apply_late_fee(db, invoice_id, as_of.value_or(clock::today_text()));
}

Result<std::vector<models::Invoice>> get_invoices_needing_late_fees(db::Database& db,
                                                                    std::optional<std::string> as_of) {
  return reminder_service::list_invoices_needing_late_fees(db, as_of.value_or(clock::today_text()));
}

Result<reminder_service::LateFeeRunResult> process_pending_late_fees(db::Database& db,
                                                                     std::optional<std::string> as_of) {
  return reminder_service::apply_pending_late_fees(db, as_of.value_or(clock::today_text()));
}

Result<reminder_service::WaiveResult> waive_invoice_late_fees(db::Database& db, std::int64_t invoice_id,
                                                              std::optional<std::string> date) {
  return reminder_service::waive_late_fees(db, invoice_id, date.value_or(clock::today_text()));
}

}  // namespace reminder_commands

void register_reminder_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::opt;
  using app::state;
  namespace rc = reminder_commands;
  const auto db = state<db::Database>("db");

  table.add("apply_invoice_late_fee", CommandKind::Async, &rc::apply_invoice_late_fee, db,
            arg<std::int64_t>("invoiceId"), opt<std::string>("asOf"));
  table.add("get_invoices_needing_late_fees", CommandKind::Async,
            &rc::get_invoices_needing_late_fees, db, opt<std::string>("asOf"));
  table.add("process_pending_late_fees", CommandKind::Async, &rc::process_pending_late_fees, db,
            opt<std::string>("asOf"));
  table.add("waive_invoice_late_fees", CommandKind::Async, &rc::waive_invoice_late_fees, db,
            arg<std::int64_t>("invoiceId"), opt<std::string>("date"));
}

}  // namespace velquorn
