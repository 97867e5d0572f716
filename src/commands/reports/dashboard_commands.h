#pragma once
// The dashboard commands: the home screen's figures in one call, and each of its parts alone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/reports/dashboard_service.h"

namespace velquorn {

void register_dashboard_commands(app::CommandTable& table);

namespace dashboard_commands {

Result<dashboard_service::DashboardData> get_dashboard_data(db::Database& db,
                                                            std::optional<std::string> basis);
Result<dashboard_service::DashboardStats> get_dashboard_stats(db::Database& db,
                                                              std::optional<std::int32_t> year,
                                                              std::optional<std::string> basis);
Result<std::vector<dashboard_service::RecentActivity>> get_recent_activity(
    db::Database& db, std::optional<std::int32_t> limit);

}  // namespace dashboard_commands

}  // namespace velquorn
