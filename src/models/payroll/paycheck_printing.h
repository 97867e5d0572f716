#pragma once
// Printed paychecks: the request that numbers and prints a run's checks, the check each printing
// or reissue answers with, and the reissue request and its record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// The employees' paychecks of one processed run, drawn on one bank account, in printing order.
struct PrintPaychecksRequest {
  std::int64_t pay_run_id = 0;
  std::int64_t bank_account_id = 0;
  std::string first_check_number;
  std::vector<std::int64_t> employee_ids;
  bool renumber = false;
};
VQ_RECORD(PrintPaychecksRequest, no_rows,
          VQ_REQ(pay_run_id), VQ_REQ(bank_account_id), VQ_DEF(first_check_number, empty),
          VQ_REQ(employee_ids), VQ_DEF(renumber, false));

struct PrintedPaycheck {
  std::int64_t payroll_item_id = 0;
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::string check_number;
  std::int64_t bank_account_id = 0;
  double amount = 0;
};
VQ_RECORD(PrintedPaycheck, no_rows, VQ_REQ(payroll_item_id), VQ_REQ(employee_id),
          VQ_REQ(employee_name), VQ_REQ(check_number), VQ_REQ(bank_account_id), VQ_REQ(amount));

struct ReissuePaycheck {
  std::int64_t pay_run_id = 0;
  std::int64_t employee_id = 0;
  std::string new_check_number;
  Date date;
  std::optional<std::string> reason;
};
VQ_RECORD(ReissuePaycheck, no_rows,
          VQ_REQ(pay_run_id), VQ_REQ(employee_id), VQ_REQ(new_check_number), VQ_REQ(date),
          VQ_OPT(reason));

struct PaycheckReissue {
  std::int64_t payroll_item_id = 0;
  std::int64_t employee_id = 0;
  std::string old_check_number;
  std::string new_check_number;
  Date reissued_on;
  std::optional<std::string> reason;
};
VQ_RECORD(PaycheckReissue, no_rows, VQ_REQ(payroll_item_id), VQ_REQ(employee_id),
          VQ_REQ(old_check_number), VQ_REQ(new_check_number), VQ_REQ(reissued_on), VQ_OPT(reason));

}  // namespace velquorn::models
