#include "models/purchases/vendor.h"

#include "models/json_io.h"
#include "models/kind_words.h"
#include "models/row_read.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const Vendor& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, vendor_number, company_name, contact_name, email, phone, website, address_line1,
              address_line2, city, state, postal_code, country, tax_id, is_1099_eligible,
              tax_id_type, default_expense_account_id, payment_terms, discount_percent,
              discount_days, notes, w9_received, w9_received_date, is_active, created_at,
              updated_at, row_version)
}

Status read_input(const json& j, Vendor& v) {
  return FieldReader(j)
      .optional("id", v.id)
      .optional("vendor_number", v.vendor_number)
      .required("company_name", v.company_name)
      .optional("contact_name", v.contact_name)
      .optional("email", v.email)
      .optional("phone", v.phone)
      .optional("website", v.website)
      .optional("address_line1", v.address_line1)
      .optional("address_line2", v.address_line2)
      .optional("city", v.city)
      .optional("state", v.state)
      .optional("postal_code", v.postal_code)
      .optional("country", v.country)
      .optional("tax_id", v.tax_id)
      .defaulted("is_1099_eligible", v.is_1099_eligible, false)
      .defaulted("tax_id_type", v.tax_id_type, std::string(kDefaultVendorTaxIdType))
      .optional("default_expense_account_id", v.default_expense_account_id)
      .optional("payment_terms", v.payment_terms)
      .optional("discount_percent", v.discount_percent)
      .optional("discount_days", v.discount_days)
      .optional("notes", v.notes)
      .defaulted("w9_received", v.w9_received, false)
      .optional("w9_received_date", v.w9_received_date)
      .required("is_active", v.is_active)
      .optional("created_at", v.created_at)
      .optional("updated_at", v.updated_at)
      .status();
}
VQ_JSON_FROM_INPUT(Vendor)

Result<Vendor> map_vendor_row(const db::Statement& st) {
  using namespace rows;
  Vendor v;
  VQ_READ(v.id, int64(st, "id"));
  VQ_READ(v.vendor_number, opt_text(st, "vendor_number"));
  VQ_READ(v.company_name, text(st, "company_name"));
  VQ_READ(v.contact_name, opt_text(st, "contact_name"));
  VQ_READ(v.email, opt_text(st, "email"));
  VQ_READ(v.phone, opt_text(st, "phone"));
  VQ_READ(v.website, opt_text(st, "website"));
  VQ_READ(v.address_line1, opt_text(st, "address_line1"));
  VQ_READ(v.address_line2, opt_text(st, "address_line2"));
  VQ_READ(v.city, opt_text(st, "city"));
  VQ_READ(v.state, opt_text(st, "state"));
  VQ_READ(v.postal_code, opt_text(st, "postal_code"));
  VQ_READ(v.country, opt_text(st, "country"));
  VQ_READ(v.tax_id, opt_text(st, "tax_id"));
  v.is_1099_eligible = lenient(flag32_exact(st, "is_1099_eligible"), false);
  VQ_READ(v.tax_id_type, text_or(st, "tax_id_type", kDefaultVendorTaxIdType));
  VQ_READ(v.default_expense_account_id, opt_int64(st, "default_expense_account_id"));
  VQ_READ(v.payment_terms, opt_int32(st, "payment_terms"));
  VQ_READ(v.discount_percent, opt_amount(st, "discount_percent"));
  VQ_READ(v.discount_days, opt_int32(st, "discount_days"));
  VQ_READ(v.notes, opt_text(st, "notes"));
  VQ_READ(v.w9_received, flag64_exact_or(st, "w9_received", false));
  VQ_READ(v.w9_received_date, opt_text(st, "w9_received_date"));
  VQ_READ(v.is_active, flag32_exact(st, "is_active"));
  VQ_READ(v.created_at, opt_text(st, "created_at"));
  VQ_READ(v.updated_at, opt_text(st, "updated_at"));
  VQ_READ(v.row_version, int64(st, "row_version"));
  return v;
}

Status read_input(const json& j, VendorFilter& f) {
  return FieldReader(j).optional("search", f.search).optional("is_active", f.is_active).status();
}
VQ_JSON_FROM_INPUT(VendorFilter)

void to_json(json& nlohmann_json_j, const VendorSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, vendor_number, company_name, contact_name, email, phone, is_active, balance_due)
}

Result<VendorSummary> map_vendor_summary_row(const db::Statement& st) {
  using namespace rows;
  VendorSummary v;
  VQ_READ(v.id, int64(st, 0));
  VQ_READ(v.vendor_number, opt_text(st, 1));
  VQ_READ(v.company_name, text(st, 2));
  VQ_READ(v.contact_name, opt_text(st, 3));
  VQ_READ(v.email, opt_text(st, 4));
  VQ_READ(v.phone, opt_text(st, 5));
  VQ_READ(v.is_active, flag32_exact(st, 6));
  VQ_READ(v.balance_due, amount(st, 7));
  return v;
}

}  // namespace velquorn::models
