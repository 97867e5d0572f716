#pragma once
// The budget commands: budgets, their lines with the refresh of actual amounts, the budget
// against actual report, and the alerts with those that have fired.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/reports/budget.h"

namespace velquorn {

void register_budget_commands(app::CommandTable& table);

namespace budget_commands {

Result<std::vector<models::BudgetSummary>> get_budgets(db::Database& db, std::optional<models::BudgetFilter> filter);
Status delete_budget(db::Database& db, std::int64_t id);

Result<double> calculate_budget_variance(db::Database& db, std::int64_t account_id,
                                         std::string start_date, std::string end_date);

}  // namespace budget_commands
}  // namespace velquorn
