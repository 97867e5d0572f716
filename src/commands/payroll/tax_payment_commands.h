#pragma once
// The payroll tax payments (recorded with their posting, deleted with it, listed), the
// withholdings owed to others, the year's tax liability by quarter, and the paychecks voided out
// of a pay run.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee_records.h"
#include "models/payroll/federal_returns.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_tax_payment_commands(app::CommandTable& table);

namespace tax_payment_commands {

Result<std::int64_t> create_tax_payment(db::Database& db, models::TaxPayment payment);
Status delete_tax_payment(db::Database& db, std::int64_t id);
Result<std::vector<models::WithholdingOwed>> get_withholdings_owed(db::Database& db,
                                                                   std::string start_date,
                                                                   std::string end_date);
Result<std::vector<models::TaxPayment>> get_tax_payments(db::Database& db,
                                                         models::TaxPaymentFilter filter);
Result<models::TaxLiabilitySummary> get_tax_liability_summary(db::Database& db, std::int32_t year);
Result<std::vector<models::VoidedPaycheck>> get_voided_paychecks(db::Database& db,
                                                                 std::int64_t pay_run_id);

}  // namespace tax_payment_commands
}  // namespace velquorn
