#pragma once
// What 1099 vendors were paid in a tax year: each vendor's figures, the year's report, the
// company's choice of which accounts count, and the subcontractor summary's rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct Form1099Vendor {
  std::int64_t vendor_id = 0;
  std::optional<std::string> vendor_number;
  std::string company_name;
  std::optional<std::string> contact_name;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> tax_id;
  std::string tax_id_type = "ein";
  double total_payments = 0;  // what counts toward the vendor's 1099
  std::int32_t payment_count = 0;
  double paid_total = 0;      // everything the "all" rules count, whatever the mode
  double not_counted = 0;     // the part of paid_total outside the chosen accounts
};
VQ_REPLY(Form1099Vendor, no_rows,
         VQ_OUT(vendor_id), VQ_OUT(vendor_number), VQ_OUT(company_name), VQ_OUT(contact_name),
         VQ_OUT(address_line1), VQ_OUT(address_line2), VQ_OUT(city), VQ_OUT(state),
         VQ_OUT(postal_code), VQ_OUT(tax_id), VQ_OUT(tax_id_type), VQ_OUT(total_payments),
         VQ_OUT(payment_count), VQ_OUT(paid_total), VQ_OUT(not_counted));

struct Form1099Report {
  std::int32_t tax_year = 0;
  double threshold = 0;
  std::int32_t total_vendors = 0;
  std::int32_t vendors_above_threshold = 0;
  double total_reportable_payments = 0;
  std::vector<Form1099Vendor> vendors;
  std::string counts = "all";
  std::vector<std::string> counted_accounts;
};
VQ_REPLY(Form1099Report, no_rows,
         VQ_OUT(tax_year), VQ_OUT(threshold), VQ_OUT(total_vendors),
         VQ_OUT(vendors_above_threshold), VQ_OUT(total_reportable_payments), VQ_OUT(vendors),
         VQ_OUT(counts), VQ_OUT(counted_accounts));

struct Form1099Settings {
  std::string counts = "all";  // "all" or "selected"
  std::vector<std::int64_t> account_ids;
};
// counts is required; account_ids is an empty list when absent.
VQ_RECORD(Form1099Settings, no_rows, VQ_REQ(counts), VQ_DEF(account_ids, empty));

// An account the choice can be made from, with what 1099 vendors were paid through it.
struct Form1099Account {
  std::int64_t account_id = 0;
  std::string account_number;
  std::string account_name;
  std::string category;
  double paid = 0;  // to cents
  bool selected = false;
};
VQ_REPLY(Form1099Account, no_rows,
         VQ_OUT(account_id), VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(category),
         VQ_OUT(paid), VQ_OUT(selected));

struct Form1099Accounts {
  std::int32_t tax_year = 0;
  std::string counts = "all";
  std::vector<Form1099Account> accounts;  // by account number
};
VQ_REPLY(Form1099Accounts, no_rows, VQ_OUT(tax_year), VQ_OUT(counts), VQ_OUT(accounts));

struct SubcontractorRow {
  std::int64_t vendor_id = 0;
  std::string company_name;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> tax_id_type;
  bool has_tax_id = false;
  bool w9_received = false;
  double ytd_payments = 0;
  double amount_1099 = 0;
  std::int64_t total_bills = 0;
  double unpaid_balance = 0;
};
VQ_REPLY(SubcontractorRow, no_rows,
         VQ_OUT(vendor_id), VQ_OUT(company_name), VQ_OUT(contact_name), VQ_OUT(email),
         VQ_OUT(phone), VQ_OUT(tax_id_type), VQ_OUT(has_tax_id), VQ_OUT(w9_received),
         VQ_OUT(ytd_payments), VQ_OUT(amount_1099), VQ_OUT(total_bills), VQ_OUT(unpaid_balance));

}  // namespace velquorn::models
