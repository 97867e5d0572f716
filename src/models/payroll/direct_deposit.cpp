#include "models/payroll/direct_deposit.h"

#include "models/json_io.h"

namespace velquorn::models {

// The full offset account number never leaves the core: the reply has no `offset_account` key.
void to_json(json& j, const DirectDepositSettings& s) {
  j = json::object();
  j["bank_account_id"] = s.bank_account_id ? json(*s.bank_account_id) : json(nullptr);
  j["odfi_routing"] = s.odfi_routing;
  j["odfi_name"] = s.odfi_name;
  j["company_name"] = s.company_name;
  j["company_identification"] = s.company_identification;
  j["immediate_origin"] = s.immediate_origin;
  j["immediate_origin_name"] = s.immediate_origin_name;
  j["entry_description"] = s.entry_description;
  j["balanced"] = s.balanced;
  j["offset_routing"] = s.offset_routing ? json(*s.offset_routing) : json(nullptr);
  j["offset_account_last_four"] =
      s.offset_account_last_four ? json(*s.offset_account_last_four) : json(nullptr);
  j["offset_account_type"] = s.offset_account_type;
  j["complete"] = s.complete;
}

Status read_input(const json& j, DirectDepositSettings& s) {
  return FieldReader(j)
      .optional("bank_account_id", s.bank_account_id)
      .required("odfi_routing", s.odfi_routing)
      .required("odfi_name", s.odfi_name)
      .required("company_name", s.company_name)
      .required("company_identification", s.company_identification)
      .required("immediate_origin", s.immediate_origin)
      .required("immediate_origin_name", s.immediate_origin_name)
      .required("entry_description", s.entry_description)
      .required("balanced", s.balanced)
      .optional("offset_routing", s.offset_routing)
      .optional("offset_account", s.offset_account)
      .optional("offset_account_last_four", s.offset_account_last_four)
      .required("offset_account_type", s.offset_account_type)
      .defaulted("complete", s.complete, false)
      .status();
}
VQ_JSON_FROM_INPUT(DirectDepositSettings)

Status read_input(const json& j, DirectDepositRequest& r) {
  return FieldReader(j)
      .required("pay_run_id", r.pay_run_id)
      .required("bank_account_id", r.bank_account_id)
      .required("employee_ids", r.employee_ids)
      .required("effective_date", r.effective_date)
      .status();
}
VQ_JSON_FROM_INPUT(DirectDepositRequest)

}  // namespace velquorn::models
