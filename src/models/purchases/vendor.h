#pragma once
// A vendor (one row of `vendors`), the vendor list's filter and its row with the open balance.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/home_amounts.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/postal_address.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct Vendor : PostalAddress {
  std::optional<std::int64_t> id;
  std::optional<std::string> vendor_number;
  std::string company_name;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> website;
  // The address lines: PostalAddress.
  std::optional<std::string> tax_id;
  bool is_1099_eligible = false;
  std::string tax_id_type = "ein";
  std::optional<std::int64_t> default_expense_account_id;
  std::optional<std::int32_t> payment_terms;
  std::optional<double> discount_percent;
  std::optional<std::int32_t> discount_days;
  std::optional<std::string> notes;
  bool w9_received = false;
  std::optional<Date> w9_received_date;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};
// company_name and is_active are required; the flags default to false, tax_id_type to "ein".
// A row reads by column name: an unreadable 1099 flag is false, a NULL tax id type "ein", a NULL
// W-9 flag false.
VQ_RECORD(Vendor, table("vendors"),
          VQ_OPT(id), VQ_OPT(vendor_number), VQ_REQ(company_name), VQ_OPT(contact_name),
          VQ_OPT(email), VQ_OPT(phone), VQ_OPT(website), VQ_GROUP(PostalAddress),
          VQ_OPT(tax_id), VQ_DEF(is_1099_eligible, false).lenient(false),
          VQ_DEF(tax_id_type, kDefaultVendorTaxIdType).row_or(kDefaultVendorTaxIdType),
          VQ_OPT(default_expense_account_id), VQ_OPT(payment_terms), VQ_OPT(discount_percent),
          VQ_OPT(discount_days), VQ_OPT(notes), VQ_DEF(w9_received, false).flag64().row_or(false),
          VQ_OPT(w9_received_date), VQ_REQ(is_active), VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OUT(row_version),
          skip_column("default_currency_code"), skip_column("created_by"),
          skip_column("updated_by"));

struct VendorFilter {
  std::optional<std::string> search;  // in company name, contact name or e-mail
  std::optional<bool> is_active;
};
VQ_RECORD(VendorFilter, no_rows, VQ_OPT(search), VQ_OPT(is_active));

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
// A row: the eight columns in the order of the record.
VQ_REPLY(VendorSummary, by_position,
         VQ_OUT(id), VQ_OUT(vendor_number), VQ_OUT(company_name), VQ_OUT(contact_name),
         VQ_OUT(email), VQ_OUT(phone), VQ_OUT(is_active), VQ_OUT(balance_due));
// The list's rows before their filter: a query adds " AND ..." conditions after it, then
// kVendorSummaryGroup and its order.
#define VQ_VENDOR_SUMMARY_SELECT                                                                  \
  "SELECT v.id, v.vendor_number, v.company_name, v.contact_name, v.email, v.phone, "              \
  "v.is_active, COALESCE(SUM(" VQ_HOME_AMOUNT("b", "b.balance_due") "), 0) AS balance_due "         \
  "FROM vendors v "                                                                                \
  "LEFT JOIN bills b ON b.vendor_id = v.id AND b.status NOT IN ('paid', 'void') WHERE 1=1"
inline constexpr const char* kVendorSummaryGroup = " GROUP BY v.id";

}  // namespace velquorn::models
