/*
 * Declares the registration entry for the time-tracking commands and three query functions over
 * projects and time entries, each returning a Result so that a failure travels back as a value.
 */
#pragma once
// The time-tracking commands: projects, their staff, time entries and timers.
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/time/time_tracking.h"

namespace velquorn {

void register_time_tracking_commands(app::CommandTable& table);

namespace time_tracking_commands {

Result<std::vector<models::Project>> get_projects(db::Database& db, std::optional<models::ProjectFilter> filter);

Result<std::vector<models::TimeEntry>> get_time_entries(db::Database& db,
                                                        std::optional<models::TimeEntryFilter> filter);
// Takes the same filter type as get_time_entries, so one filter can be handed to both.
Result<models::TimeEntryTotals> get_time_entry_totals(db::Database& db,
                                                      std::optional<models::TimeEntryFilter> filter);

}  // namespace time_tracking_commands
}  // namespace velquorn
