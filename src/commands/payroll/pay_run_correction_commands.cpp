/*
 * Registers the commands that correct a pay run or add to it, and wraps the three that take
 * something out: voiding one paycheck, voiding the run, and removing an employee's paycheck. Each
 * wrapper calls one service function and turns its status into a JSON null or the error. Those
 * three commands declare a lease on the run and a light finish; the reads and the column settings
 * are bound directly to their services.
 */
#include "commands/payroll/pay_run_correction_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/payroll/overtime_service.h"
#include "services/payroll/pay_run_page_service.h"
#include "services/payroll/payroll_void_service.h"
#include "services/payroll/prevailing_wage_service.h"

namespace velquorn {

namespace pay_run_correction_commands {

namespace {
// The service reports only success or failure, so null stands as the reply when it worked; an
// error goes back as the service worded it.
Result<json> null_when_done(Status s) {
  if (!s) return fail(s.error());
  return json(nullptr);
}
}  // namespace

Result<json> void_paycheck(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                           std::optional<std::string> reason) {
  // A missing reason becomes empty text, so the service can't tell it from a reason sent as "".
  // The temporary string lasts until the call has returned.
  return null_when_done(
      payroll_void_service::void_single_paycheck(db, pay_run_id, employee_id, reason.value_or("")));
}

Result<json> void_pay_run(db::Database& db, std::int64_t id, std::optional<std::string> reason) {
  return null_when_done(payroll_void_service::void_whole_pay_run(db, id, reason.value_or("")));
}

// The paycheck is identified by run and employee together, as in void_paycheck; no paycheck id is
// taken.
Result<json> remove_payroll_item(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id) {
  return null_when_done(pay_run_page_service::delete_payroll_item_from_run(db, pay_run_id, employee_id));
}

}  // namespace pay_run_correction_commands

void register_pay_run_correction_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = pay_run_correction_commands;
  const auto db = state<db::Database>("db");

  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};

  // Voids keep the caller's lease on the run and only announce its change.
  table.add("void_paycheck",
            writes.record("VoidPaycheckArgs")
                .writes({.table = "pay_runs", .finish = Finish::light, .id_path = "payRunId", .lease = true}),
            CommandKind::Async, &pc::void_paycheck, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"), opt<std::string>("reason"));
  // The run's key is `id` here but `payRunId` in the two commands for a single employee, and
  // `id_path` differs to match.
  table.add("void_pay_run",
            writes.record("VoidRunArgs").writes({.table = "pay_runs", .finish = Finish::light, .id_path = "id", .lease = true}),
            CommandKind::Async, &pc::void_pay_run, db, arg<std::int64_t>("id"), opt<std::string>("reason"));
  // Declared as a read: it takes no lease and names no table to change.
  table.add("get_tracked_hours", reads.record("PayRunIdArgs"), CommandKind::Async,
            &overtime_service::build_tracked_hours, db,
            arg<std::int64_t>("payRunId"));
  // Names pay_runs as the changed table, not the paycheck's own, so the lease and the announcement
  // concern the run.
  table.add("remove_payroll_item",
            writes.record("RemoveItemArgs")
                .writes({.table = "pay_runs", .finish = Finish::light, .id_path = "payRunId", .lease = true}),
            CommandKind::Async, &pc::remove_payroll_item, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"));
  table.add("get_pay_run_columns", reads, CommandKind::Async, &pay_run_page_service::load_hidden_pay_run_columns, db);
  // The list sent takes the place of the stored one, so a caller sends every hidden column and not
  // just the new ones. Leaving `hidden` out counts as an empty list.
  table.add("save_pay_run_columns",
            writes.record("ColumnsArgs").writes({.table = "pay_run_hidden_columns", .finish = Finish::none}),
            CommandKind::Async, &pay_run_page_service::replace_hidden_pay_run_columns, db, app::dflt<std::vector<std::string>>("hidden"));
  table.add("get_prevailing_wage_report", reads.record("PeriodArgs"), CommandKind::Async,
            &prevailing_wage_service::build_prevailing_wage_report, db, arg<Date>("startDate"), arg<Date>("endDate"));
}

}  // namespace velquorn
