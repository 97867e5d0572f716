/*
 * Puts the budget commands into the command table: budgets, their items, the comparison with
 * actual amounts, and the alerts. Nearly all of them go straight to the budget service; three
 * wrappers remain where the service's parameters do not fit what the page sends or the call is
 * simply passed on. The company database is the only shared state. The contracts carry the
 * differences between the kinds of record, above all how a write is finished and where its id is
 * found.
 */
#include "commands/reports/budget_commands.h"

#include <utility>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/reports/budget_service.h"

namespace velquorn {

namespace budget_commands {

namespace bs = budget_service;

Result<std::vector<models::BudgetSummary>> get_budgets(db::Database& db,
                                                       std::optional<models::BudgetFilter> filter) {
  // A missing filter becomes a default-constructed one, so the service is given a filter in either
  // case.
  return bs::query_budgets(db, filter.value_or(models::BudgetFilter{}));
}
// Hands over the budget's id alone; what becomes of its items and alerts is not decided here.
Status delete_budget(db::Database& db, std::int64_t id) { return bs::delete_budget(db, id); }
// A figure that is no finite number reaches the page as null.
Result<double> calculate_budget_variance(db::Database& db, std::int64_t account_id,
                                         std::string start_date, std::string end_date) {
  // The values go in by position: the account, two optional values left empty, then the start and
  // the end. Both dates are plain strings, so exchanging them would compile and ask for a reversed
  // period.
  return bs::compute_budget_item_actual(
      db, {account_id, std::nullopt, std::nullopt, std::move(start_date), std::move(end_date)});
}

}  // namespace budget_commands

void register_budget_commands(app::CommandTable& table) {
  using namespace registering;
  using velquorn::Finish;
  namespace bc = budget_commands;
  const auto db = state<db::Database>("db");
  const app::Contract reads{Area::books, Effect::read};
  // Every write, the refresh of actual amounts among them, changes the company file: an
  // accountant's copy refuses each of them by this contract.
  const app::Contract writes{Area::books, Effect::write};
  // Every command below uses this one value, so changing it changes the kind of them all.
  const auto sync = CommandKind::Sync;

  // Budgets, their items and alerts are no one's to hold: no leases and no versions. Items and
  // budgets carry their authors; an alert is recorded and announced only.
  table.add("get_budgets", reads.record("BudgetListArgs"), sync, &bc::get_budgets, db,
            app::opt<models::BudgetFilter>("filter"));
  table.add("get_budget", reads.record("IdArgs"), sync, &budget_service::load_budget_now, db,
            arg<std::int64_t>("id"));
  // `Finish::create` and `Finish::update` go with budgets and items, the records that carry
  // authors; the alerts further down use `Finish::write` even when they are new.
  table.add("create_budget",
            writes.record("BudgetArgs").writes({.table = "budgets", .finish = Finish::create}), sync,
            &budget_service::create_budget, db, arg<models::Budget>("budget"));
  // The id is looked up inside the record: {"budget": {"id": 5}} names budget 5. The text in
  // `missing_id` is the refusal for a budget sent without one.
  table.add("update_budget",
            writes.record("BudgetArgs")
                .writes({.table = "budgets",
                         .finish = Finish::update,
                         .id_path = "budget.id",
                         .missing_id = {"validation", "Validation error: Budget ID required"}}),
            sync, &budget_service::update_budget, db, arg<models::Budget>("budget"));
  table.add("delete_budget",
            writes.record("IdArgs").writes({.table = "budgets", .finish = Finish::write, .id_path = "id"}), sync,
            &bc::delete_budget, db, arg<std::int64_t>("id"));
  table.add("get_budget_fiscal_years", reads, sync, &budget_service::query_budget_fiscal_years, db);

  // `budgetId` names the parent here; updating or deleting an item goes by the item's own id.
  table.add("get_budget_items", reads.record("BudgetIdArgs"), sync, &budget_service::query_budget_items, db,
            arg<std::int64_t>("budgetId"));
  table.add("create_budget_item",
            writes.record("BudgetItemArgs").writes({.table = "budget_items", .finish = Finish::create}), sync,
            &budget_service::create_budget_item, db, arg<models::BudgetItem>("item"));
  // `item.id` is the id of the line itself and not of the budget it belongs to.
  table.add("update_budget_item",
            writes.record("BudgetItemArgs")
                .writes({.table = "budget_items",
                         .finish = Finish::update,
                         .id_path = "item.id",
                         .missing_id = {"validation", "Validation error: Budget item ID required"}}),
            sync, &budget_service::update_budget_item, db, arg<models::BudgetItem>("item"));
  table.add("delete_budget_item",
            writes.record("IdArgs").writes({.table = "budget_items", .finish = Finish::write, .id_path = "id"}),
            sync, &budget_service::delete_budget_item, db, arg<std::int64_t>("id"));
  // A read by its contract, unlike the refresh below, so the refusal an accountant's copy gives to
  // writes does not fall on it.
  table.add("get_budget_vs_actual", reads.record("BudgetIdArgs"), sync,
            &budget_service::query_budget_vs_actual, db,
            arg<std::int64_t>("budgetId"));
  // Rewrites derived figures only: no author, no audit row, no notice.
  table.add("refresh_budget_actuals", writes.read_that_stores().record("BudgetIdArgs"), sync,
            &budget_service::refresh_budget_item_actuals, db, arg<std::int64_t>("budgetId"));
  // The dates are declared as `Date` while the handler takes text, so what `Date` yields must
  // convert to a string. The order of account, start and end has to stay that of the handler.
  table.add("calculate_budget_variance", reads.unrouted(), sync, &bc::calculate_budget_variance, db,
            arg<std::int64_t>("accountId"), arg<Date>("startDate"),
            arg<Date>("endDate"));

  table.add("get_budget_alerts", reads.record("BudgetIdArgs"), sync, &budget_service::query_budget_alerts, db,
            arg<std::int64_t>("budgetId"));
  // An alert is created yet finished as a plain write, because it carries no author to record.
  table.add("create_budget_alert",
            writes.record("BudgetAlertArgs").writes({.table = "budget_alerts", .finish = Finish::write}), sync,
            &budget_service::create_budget_alert, db, arg<models::BudgetAlert>("alert"));
  // As with budgets and items, the id sits inside the record, here under `alert.id`, and has its
  // own wording when it is missing.
  table.add("update_budget_alert",
            writes.record("BudgetAlertArgs")
                .writes({.table = "budget_alerts",
                         .finish = Finish::write,
                         .id_path = "alert.id",
                         .missing_id = {"validation", "Validation error: Alert ID required"}}),
            sync, &budget_service::update_budget_alert, db, arg<models::BudgetAlert>("alert"));
  table.add("delete_budget_alert",
            writes.record("IdArgs").writes({.table = "budget_alerts", .finish = Finish::write, .id_path = "id"}),
            sync, &budget_service::delete_budget_alert, db, arg<std::int64_t>("id"));
  // Takes no budget id, so fired alerts can be asked for without naming a budget.
  table.add("get_triggered_alerts", reads, sync, &budget_service::query_triggered_budget_alerts, db);
  // The budget's id travels as `id` here, as in `get_budget`, and not as `budgetId` as in the item
  // and alert lists.
  table.add("get_budget_with_items", reads.record("IdArgs"), sync, &budget_service::load_budget_with_items,
            db,
            arg<std::int64_t>("id"));
}

}  // namespace velquorn
