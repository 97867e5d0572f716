#include "models/purchases/form_1099.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const Form1099Vendor& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(vendor_id, vendor_number, company_name, contact_name, address_line1, address_line2, city,
              state, postal_code, tax_id, tax_id_type, total_payments, payment_count, paid_total,
              not_counted)
}

void to_json(json& nlohmann_json_j, const Form1099Report& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(tax_year, threshold, total_vendors, vendors_above_threshold, total_reportable_payments,
              vendors, counts, counted_accounts)
}

void to_json(json& nlohmann_json_j, const Form1099Settings& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(counts, account_ids)
}

Status read_input(const json& j, Form1099Settings& s) {
  return FieldReader(j).required("counts", s.counts).defaulted("account_ids", s.account_ids, std::vector<std::int64_t>{}).status();
}
VQ_JSON_FROM_INPUT(Form1099Settings)

void to_json(json& nlohmann_json_j, const Form1099Account& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_id, account_number, account_name, category, paid, selected)
}

void to_json(json& nlohmann_json_j, const Form1099Accounts& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(tax_year, counts, accounts)
}

void to_json(json& nlohmann_json_j, const SubcontractorRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(vendor_id, company_name, contact_name, email, phone, tax_id_type, has_tax_id, w9_received,
              ytd_payments, amount_1099, total_bills, unpaid_balance)
}

}  // namespace velquorn::models
