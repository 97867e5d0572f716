#include "models/payroll/paycheck_printing.h"

#include "models/json_io.h"

namespace velquorn::models {

Status read_input(const json& j, PrintPaychecksRequest& r) {
  return FieldReader(j)
      .required("pay_run_id", r.pay_run_id)
      .required("bank_account_id", r.bank_account_id)
      .defaulted("first_check_number", r.first_check_number, std::string())
      .required("employee_ids", r.employee_ids)
      .defaulted("renumber", r.renumber, false)
      .status();
}
VQ_JSON_FROM_INPUT(PrintPaychecksRequest)

Status read_input(const json& j, ReissuePaycheck& r) {
  return FieldReader(j)
      .required("pay_run_id", r.pay_run_id)
      .required("employee_id", r.employee_id)
      .required("new_check_number", r.new_check_number)
      .required("date", r.date)
      .optional("reason", r.reason)
      .status();
}
VQ_JSON_FROM_INPUT(ReissuePaycheck)

}  // namespace velquorn::models
