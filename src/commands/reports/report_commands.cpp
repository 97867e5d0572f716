#include "commands/reports/report_commands.h"

#include "app/command_table.h"
#include "db/database.h"

namespace velquorn {

namespace report_commands {

Result<report_service::FiscalYearBalances> get_fiscal_year_balances(db::Database& db,
                                                                     std::string as_of_date) {
  return report_service::load_fiscal_year_balances(db, as_of_date);
}

}  // namespace report_commands

void register_report_commands(app::CommandTable& table) {
  table.add("get_fiscal_year_balances", app::CommandKind::Async,
            &report_commands::get_fiscal_year_balances, app::state<db::Database>("db"),
            app::arg<std::string>("asOfDate"));
}

}  // namespace velquorn
