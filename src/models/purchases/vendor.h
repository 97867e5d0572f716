#pragma once
// A vendor (one row of `vendors`), the vendor list's filter and its row with the open balance.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct Vendor {
  std::optional<std::int64_t> id;
  std::optional<std::string> vendor_number;
  std::string company_name;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> website;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
  std::optional<std::string> tax_id;
  bool is_1099_eligible = false;
  std::string tax_id_type = "ein";
  std::optional<std::int64_t> default_expense_account_id;
  std::optional<std::int32_t> payment_terms;
  std::optional<double> discount_percent;
  std::optional<std::int32_t> discount_days;
  std::optional<std::string> notes;
  bool w9_received = false;
  std::optional<std::string> w9_received_date;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};
void to_json(json& j, const Vendor& v);
// company_name and is_active are required; the flags default to false, tax_id_type to "ein".
Status read_input(const json& j, Vendor& out);
void from_json(const json& j, Vendor& out);
// A row of the vendor query (columns by name).
Result<Vendor> map_vendor_row(const db::Statement& st);

struct VendorFilter {
  std::optional<std::string> search;  // in company name, contact name or e-mail
  std::optional<bool> is_active;
};
Status read_input(const json& j, VendorFilter& out);
void from_json(const json& j, VendorFilter& out);

struct VendorSummary {
  std::int64_t id = 0;
  std::optional<std::string> vendor_number;
  std::string company_name;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool is_active = true;
  double balance_due = 0;  // unpaid and partly paid bills
};
void to_json(json& j, const VendorSummary& v);
// The eight columns in the order of the record.
Result<VendorSummary> map_vendor_summary_row(const db::Statement& st);
// The list's rows before their filter: a query adds " AND ..." conditions after it, then
// kVendorSummaryGroup and its order.
#define VQ_VENDOR_SUMMARY_SELECT                                                                  \
  "SELECT v.id, v.vendor_number, v.company_name, v.contact_name, v.email, v.phone, "              \
  "v.is_active, COALESCE(SUM(b.balance_due), 0) AS balance_due FROM vendors v "                   \
  "LEFT JOIN bills b ON b.vendor_id = v.id AND b.status NOT IN ('paid', 'void') WHERE 1=1"
inline constexpr const char* kVendorSummaryGroup = " GROUP BY v.id";

}  // namespace velquorn::models
