/*
 * Puts the dashboard commands into the command table, all of them reads over the company database.
 * The wrappers turn the page's optional arguments into what the dashboard service expects; the
 * cash flow projection needs none and goes there directly.
 */
#include "commands/reports/dashboard_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/reports/report_service.h"

namespace velquorn {

namespace dashboard_commands {

Result<dashboard_service::DashboardData> get_dashboard_data(db::Database& db,
                                                            std::optional<std::string> basis) {
  // The basis is handed on even when absent, so the report service decides what no basis means,
  // here and for the figures below.
  return dashboard_service::build_dashboard_data(db, report_service::is_cash_basis(basis));
}

Result<dashboard_service::DashboardStats> get_dashboard_stats(db::Database& db,
                                                              std::optional<std::int32_t> year,
                                                              std::optional<std::string> basis) {
  // An absent year stays absent for the service to settle, unlike the limit below, which is filled
  // in here.
  return dashboard_service::compute_dashboard_stats(db, year, report_service::is_cash_basis(basis));
}

Result<std::vector<dashboard_service::RecentActivity>> get_recent_activity(
    db::Database& db, std::optional<std::int32_t> limit) {
  // Without a limit ten entries are asked for; a limit of 25 asks for 25.
  return dashboard_service::query_recent_activity(db, limit.value_or(10));
}

}  // namespace dashboard_commands

void register_dashboard_commands(app::CommandTable& table) {
  using namespace registering;
  namespace dc = dashboard_commands;
  const auto db = app::state<db::Database>("db");
  table.add("get_dashboard_data", app::Contract{Area::books, Effect::read}.record("BasisArgs"), CommandKind::Async,
            &dc::get_dashboard_data, db, opt<std::string>("basis"));
  // This and the two other parts are unrouted; only the whole dashboard above names an argument
  // record.
  table.add("get_dashboard_stats", app::Contract{Area::books, Effect::read}.unrouted(), CommandKind::Async,
            &dc::get_dashboard_stats, db, opt<std::int32_t>("year"), opt<std::string>("basis"));
  table.add("get_cash_flow_projection",
            app::Contract{Area::books, Effect::read}.unrouted(),
            CommandKind::Async,
            &dashboard_service::compute_cash_flow_projection, db);
  table.add("get_recent_activity", app::Contract{Area::books, Effect::read}.unrouted(), CommandKind::Async,
            &dc::get_recent_activity, db, opt<std::int32_t>("limit"));
}

}  // namespace velquorn
