/*
 * Carries pay runs through their commands: a run is created, its draft paychecks edited, then it
 * is approved and processed, each step a separate call. The wrappers adapt arguments and replies,
 * gathering loose arguments into a request, turning a bare status into a JSON reply, or choosing
 * between a whole run and a window of it. The work itself happens in the services, and errors
 * mostly pass through unchanged. Commands that change an existing run declare a lease on it and
 * name it through `id_path`.
 */
#include "commands/payroll/pay_run_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/clock.h"
#include "db/database.h"
#include "services/payroll/pay_run_service.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/pto_service.h"

namespace velquorn {

namespace pay_run_commands {

namespace {
// A Status has no value to send back, so success becomes JSON null and a failure keeps the
// service's error. Approve, process and delete all reply through this.
Result<json> null_or(Status s) {
  if (!s) return fail(s.error());
  return json(nullptr);
}
}  // namespace

Result<models::PayRun> create_pay_run(db::Database& db, std::string pay_period_start,
                                      std::string pay_period_end, std::string pay_date,
                                      std::optional<std::vector<std::int64_t>> employee_ids,
                                      std::optional<bool> off_cycle) {
  // Filled by position, and the first three fields are all dates held as strings: swapping two of
  // them would still compile and give the run wrong dates. A missing employee list stays an empty
  // optional, distinct from a list with nobody in it, and a missing `off_cycle` counts as false.
  models::PayRunRequest request{std::move(pay_period_start), std::move(pay_period_end),
                                std::move(pay_date), std::move(employee_ids),
                                off_cycle.value_or(false)};
  return pay_run_service::create_pay_run_transaction(db, request);
}

Result<json> approve_pay_run(db::Database& db, std::int64_t id) {
  return null_or(pay_run_service::approve_draft_pay_run(db, id));
}

Result<json> process_pay_run(db::Database& db, std::int64_t id) {
  return null_or(pay_run_service::process_approved_pay_run(db, id));
}

Result<json> delete_pay_run(db::Database& db, std::int64_t id) {
  return null_or(pay_run_service::delete_pay_run(db, id));
}

// The type of the returned object decides which alternative the caller gets, so one command has
// two reply forms, and a reader of the result has to handle both.
Result<std::variant<models::PayRun, models::PayRunWindow>> get_pay_run(
    db::Database& db, std::int64_t id, std::optional<models::PayRunWindowRequest> window) {
  if (window) {
    // The window goes to its own loader, so the full load below isn't run for this request.
    auto shown = payroll_loaders::load_pay_run_window(db, id, *window);
    if (!shown) return fail(shown.error());
    // Moved, not copied, since the loaded paychecks can be many and the local result is finished
    // with.
    return std::move(*shown);
  }
  auto run = payroll_loaders::load_pay_run_with_items(db, id);
  if (!run) return fail(run.error());
  return std::move(*run);
}

Result<std::vector<models::PayrollItemSplit>> get_payroll_item_splits(db::Database& db,
                                                                      std::int64_t item_id) {
  auto splits = pay_run_service::load_payroll_item_splits(db, item_id);
  // A failed load is answered with an empty list, so an empty reply doesn't by itself tell "no
  // splits" from "couldn't be read". The other reads in these wrappers pass their errors on.
  if (!splits) return std::vector<models::PayrollItemSplit>{};
  return splits;
}

Result<state_certificate_service::StateCertificate> get_state_certificate(
    db::Database& db, std::string state, std::optional<std::int32_t> tax_year) {
  // A year that was sent is used as it is; otherwise the clock's current year is taken at call
  // time. Called on 10 March 2025 without `taxYear` this gives 2025, and with 2023 it gives 2023.
  const std::int32_t year =
      tax_year ? *tax_year : static_cast<std::int32_t>(int(clock::today().year()));
  return state_certificate_service::build_state_certificate(db, state, year);
}

}  // namespace pay_run_commands

// Each binding must match its handler's parameter in order and type. Handlers marked `pc::` are
// the wrappers above; the rest are service functions taken as they are.
void register_pay_run_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = pay_run_commands;
  const auto db = state<db::Database>("db");

  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};

  // The run doesn't exist yet, so the contract has no `id_path` and no lease, unlike the commands
  // below that change a run. Only the three dates are required.
  table.add("create_pay_run",
            writes.record("CreatePayRunArgs").writes({.table = "pay_runs", .finish = Finish::create}),
            CommandKind::Async, &pc::create_pay_run, db, arg<Date>("payPeriodStart"),
            arg<Date>("payPeriodEnd"), arg<Date>("payDate"),
            opt<std::vector<std::int64_t>>("employeeIds"), app::dflt<bool>("offCycle"));
  // A paycheck's edits keep the editor's lease on its run and are announced as the run's change.
  table.add("update_payroll_item",
            writes.record("PayrollItemArgs")
                .writes({.table = "pay_runs", .finish = Finish::light, .id_path = "payRunId", .lease = true}),
            CommandKind::Async, &paycheck_service::recalculate_payroll_item, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"), arg<models::PayrollInput>("input"));
  // The `id` argument serves twice: it selects the run for the service, and through `id_path` it
  // tells the contract which run is leased and changed.
  table.add("approve_pay_run",
            writes.record("IdArgs").writes({.table = "pay_runs", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &pc::approve_pay_run, db, arg<std::int64_t>("id"));
  // Has the same contract as approval; the difference lies wholly in the service function its
  // wrapper calls.
  table.add("process_pay_run",
            writes.record("IdArgs").writes({.table = "pay_runs", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &pc::process_pay_run, db, arg<std::int64_t>("id"));
  // A processed or void run is refused in the service's own words, a rule of the books.
  table.add("delete_pay_run",
            writes.record("IdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "pay_runs",
                         .finish = Finish::write,
                         .id_path = "id",
                         .lease = true,
                         .own_words_are_rules = true}),
            CommandKind::Async, &pc::delete_pay_run, db,
            arg<std::int64_t>("id"));
  // The whole filter may be left out, and a default one is then used.
  table.add("get_pay_runs", reads.renamed("list_pay_runs").record("PayRunListArgs"), CommandKind::Async,
            &pay_run_service::query_pay_runs, db, app::dflt<models::PayRunFilter>("filter"));
  // Sending `window` changes the form of the reply, so a caller that expects the whole run must
  // leave it out.
  table.add("get_pay_run", reads.record("IdArgs"), CommandKind::Async, &pc::get_pay_run, db,
            arg<std::int64_t>("id"), opt<models::PayRunWindowRequest>("window"));
  table.add("get_advance_balance", reads.unrouted(), CommandKind::Async, &pay_run_service::advance_balance, db,
            arg<std::int64_t>("employeeId"));
  // `payrollItemId` is a paycheck's id, not a run's. The save command below has to translate it:
  // if paycheck 40 belongs to run 7, its lookup query yields 7, and that is the pay_runs row
  // leased and announced.
  table.add("get_payroll_item_splits", reads.record("SplitArgs"), CommandKind::Async, &pc::get_payroll_item_splits,
            db, arg<std::int64_t>("payrollItemId"));
  // The paycheck's run, whose lease guards it, is found by its own host steps.
  // The paycheck's run is the changed row: its lease guards the splits, and it is announced.
  table.add("save_payroll_item_splits",
            writes.record("SplitArgs")
                .writes({.table = "pay_runs",
                         .finish = Finish::light,
                         .id_path = "payrollItemId",
                         .id_lookup = "SELECT pay_run_id FROM payroll_items WHERE id = ?1",
                         .none_found = "That paycheck isn't on a pay run.",
                         .lease = true}),
            CommandKind::Async,
            &pay_run_service::replace_payroll_item_splits, db, arg<std::int64_t>("payrollItemId"),
            app::dflt<std::vector<models::PayrollItemSplit>>("splits"));
  table.add("get_pto_ledger", reads.record("EmployeeIdArgs"), CommandKind::Async, &pto_service::load_pto_ledger, db,
            arg<std::int64_t>("employeeId"));
  // The state is required; the wrapper supplies the year when `taxYear` is missing.
  table.add("get_state_certificate", reads.record("StateCertificateArgs"), CommandKind::Async,
            &pc::get_state_certificate, db, arg<std::string>("state"), opt<std::int32_t>("taxYear"));
}

}  // namespace velquorn
