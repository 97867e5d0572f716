#pragma once
// Ending an employment: the plan of the final paycheck (the days still open, their hours, the
// rate and the vacation owed) and the termination itself, with the final off-cycle run.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "models/payroll/employee_records.h"
#include "models/payroll/pay_run.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::termination_service {

// A real day written YYYY-MM-DD, or Validation "Enter the {label} as YYYY-MM-DD.".
Result<std::chrono::year_month_day> parse_entered_date(std::string_view text,
                                                       std::string_view label);

// Reads only. The open period runs from the day after the last processed regular run's period
// (else the hire date) to the termination date; hourly staff are paid the tracked hours of it,
// salaried staff 8 hours a weekday, at the salary over 2080 hours.
Result<models::FinalPayPlan> plan_final_pay_for(db::Database& db, std::int64_t employee_id,
                                                std::string_view termination_date);

// Plans first (no lock held), then in one transaction: the employee inactive with the date, the
// audit entry, and with a final pay date a draft off-cycle run of the plan's period and hours.
// Answers that run, or none without a final pay date. Any failure leaves nothing written.
Result<std::optional<models::PayRun>> apply_termination(db::Database& db,
                                                        const models::TerminationRequest& request);
// The writes of apply_termination, inside the transaction it opens.
Result<std::optional<models::PayRun>> record_termination(db::Database& db,
                                                         const models::TerminationRequest& request,
                                                         const models::FinalPayPlan& plan);

}  // namespace velquorn::termination_service
