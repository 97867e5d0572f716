#pragma once
// The report commands. For now: the current fiscal year's revenue and expense balances that the
// chart of accounts shows.
#include <string>

#include "common/error.h"
#include "services/reports/report_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_report_commands(app::CommandTable& table);

namespace report_commands {

Result<report_service::FiscalYearBalances> get_fiscal_year_balances(db::Database& db,
                                                                     std::string as_of_date);

}  // namespace report_commands
}  // namespace velquorn
