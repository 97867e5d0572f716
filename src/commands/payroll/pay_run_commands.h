#pragma once
// The pay-run commands: creating a run, editing a draft paycheck, approval, processing,
// deletion, the list and one run, the advance balance, a paycheck's wage splits, an employee's
// leave ledger and the state withholding certificate.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/payroll/pay_run.h"
#include "models/payroll/paycheck.h"
#include "services/payroll/state_certificate_service.h"

namespace velquorn {

void register_pay_run_commands(app::CommandTable& table);

namespace pay_run_commands {

Result<models::PayRun> create_pay_run(db::Database& db, std::string pay_period_start,
                                      std::string pay_period_end, std::string pay_date,
                                      std::optional<std::vector<std::int64_t>> employee_ids,
                                      std::optional<bool> off_cycle);
Result<json> approve_pay_run(db::Database& db, std::int64_t id);
Result<json> process_pay_run(db::Database& db, std::int64_t id);
Result<json> delete_pay_run(db::Database& db, std::int64_t id);
// The run with every paycheck, or with `window` a stretch of its paychecks and the run's totals.
// The whole run, or the asked window of its paychecks.
Result<std::variant<models::PayRun, models::PayRunWindow>> get_pay_run(
    db::Database& db, std::int64_t id, std::optional<models::PayRunWindowRequest> window);
Result<std::vector<models::PayrollItemSplit>> get_payroll_item_splits(db::Database& db,
                                                                      std::int64_t item_id);
Result<state_certificate_service::StateCertificate> get_state_certificate(
    db::Database& db, std::string state, std::optional<std::int32_t> tax_year);

}  // namespace pay_run_commands
}  // namespace velquorn
