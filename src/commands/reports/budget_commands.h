#pragma once
// The budget commands: budgets, their lines with the refresh of actual amounts, the budget
// against actual report, and the alerts with those that have fired.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/reports/budget.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_budget_commands(app::CommandTable& table);

namespace budget_commands {

Result<std::vector<models::BudgetSummary>> get_budgets(db::Database& db, std::optional<models::BudgetFilter> filter);
Result<models::Budget> get_budget(db::Database& db, std::int64_t id);
Result<std::int64_t> create_budget(db::Database& db, models::Budget budget);
Status update_budget(db::Database& db, models::Budget budget);
Status delete_budget(db::Database& db, std::int64_t id);
Result<std::vector<std::int32_t>> get_budget_fiscal_years(db::Database& db);

Result<std::vector<models::BudgetItem>> get_budget_items(db::Database& db, std::int64_t budget_id);
Result<std::int64_t> create_budget_item(db::Database& db, models::BudgetItem item);
Status update_budget_item(db::Database& db, models::BudgetItem item);
Status delete_budget_item(db::Database& db, std::int64_t id);
Result<models::BudgetVsActual> get_budget_vs_actual(db::Database& db, std::int64_t budget_id);
Status refresh_budget_actuals(db::Database& db, std::int64_t budget_id);
Result<double> calculate_budget_variance(db::Database& db, std::int64_t account_id,
                                         std::string start_date, std::string end_date);

Result<std::vector<models::BudgetAlert>> get_budget_alerts(db::Database& db, std::int64_t budget_id);
Result<std::int64_t> create_budget_alert(db::Database& db, models::BudgetAlert alert);
Status update_budget_alert(db::Database& db, models::BudgetAlert alert);
Status delete_budget_alert(db::Database& db, std::int64_t id);
Result<std::vector<models::TriggeredAlert>> get_triggered_alerts(db::Database& db);
Result<models::BudgetWithItems> get_budget_with_items(db::Database& db, std::int64_t id);

}  // namespace budget_commands
}  // namespace velquorn
