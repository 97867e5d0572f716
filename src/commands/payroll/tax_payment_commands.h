#pragma once
// The payroll tax payments list, the year's tax liability by quarter, and the paychecks voided
// out of a pay run.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_tax_payment_commands(app::CommandTable& table);

namespace tax_payment_commands {

Result<std::vector<models::TaxPayment>> get_tax_payments(db::Database& db,
                                                         models::TaxPaymentFilter filter);
Result<models::TaxLiabilitySummary> get_tax_liability_summary(db::Database& db, std::int32_t year);
Result<std::vector<models::VoidedPaycheck>> get_voided_paychecks(db::Database& db,
                                                                 std::int64_t pay_run_id);

}  // namespace tax_payment_commands
}  // namespace velquorn
