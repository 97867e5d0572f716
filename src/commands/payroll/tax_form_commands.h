#pragma once
// The federal payroll returns prepared from recorded payroll (Form 941 with its adjustments and
// draft, Forms 943/944 and 940 with their drafts), the e-file count of a tax year, and the notice
// of withholding moved out of other deductions with its by-hand split.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "models/payroll/federal_returns.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_tax_form_commands(app::CommandTable& table);

namespace tax_form_commands {

Result<models::Form941Data> get_form_941(db::Database& db, std::int32_t year, std::int32_t quarter);
Status set_941_adjustments(db::Database& db, std::int32_t year, std::int32_t quarter,
                           double sick_pay, double tips_gtl, std::optional<std::string> note);
Result<models::Form941Adjustments> get_941_adjustments(db::Database& db, std::int32_t year,
                                                       std::int32_t quarter);
Status save_form_941_pdf(db::Database& db, std::int32_t year, std::int32_t quarter,
                         std::string file_path);
Result<models::Form941Data> get_form_94x(db::Database& db, std::int32_t year);
Result<models::Form940Data> get_form_940(db::Database& db, std::int32_t year);
Status save_form_94x_pdf(db::Database& db, std::int32_t year, std::string form_name,
                         std::string file_path);
Status save_form_940_pdf(db::Database& db, std::int32_t year, std::string file_path);
Result<models::EfileMandateStatus> get_efile_mandate_status(db::Database& db, std::int32_t tax_year);
Result<models::WithholdingReclassNotice> get_withholding_reclass_notice(db::Database& db);
Status acknowledge_withholding_reclass(db::Database& db);
Status resolve_withholding_reclass(db::Database& db, std::int64_t payroll_item_id,
                                   double federal_amount, double state_amount);

}  // namespace tax_form_commands
}  // namespace velquorn
