#pragma once
// A customer: one row of `customers`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct Customer {
  std::optional<std::int64_t> id;
  std::optional<std::string> customer_number;
  std::optional<std::string> company_name;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> mobile;
  std::optional<std::string> billing_address_line1;
  std::optional<std::string> billing_address_line2;
  std::optional<std::string> billing_city;
  std::optional<std::string> billing_state;
  std::optional<std::string> billing_postal_code;
  std::optional<std::string> billing_country;
  std::optional<std::string> shipping_address_line1;
  std::optional<std::string> shipping_address_line2;
  std::optional<std::string> shipping_city;
  std::optional<std::string> shipping_state;
  std::optional<std::string> shipping_postal_code;
  std::optional<std::string> shipping_country;
  std::optional<std::string> shipping_contact_name;
  bool shipping_same_as_billing = false;
  std::optional<std::int32_t> payment_terms;  // days
  std::optional<double> credit_limit;
  std::optional<std::int64_t> tax_rate_id;
  bool tax_exempt = false;
  std::optional<std::string> notes;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// SQL for a customer's display name: the company name when it is not blank after trimming, else
// first and last name joined by one blank and trimmed, else NULL. `c` is the customers alias.
#define VQ_CUSTOMER_DISPLAY_NAME(c)                                              \
  "COALESCE(NULLIF(TRIM(" c ".company_name), ''), NULLIF(TRIM(COALESCE(" c       \
  ".first_name, '') || ' ' || COALESCE(" c ".last_name, '')), ''))"

// The customer query: every column, read by name. Loaders add their WHERE clause.
inline constexpr std::string_view kCustomerSelect = "SELECT * FROM customers";
inline constexpr std::string_view kCustomerById = "SELECT * FROM customers WHERE id = ?1";

// Any key may be left out: optional fields are none, is_active is true, the other flags false.
// The flags are true only for the stored value 1.
VQ_RECORD(Customer, table("customers"),
          VQ_OPT(id), VQ_OPT(customer_number), VQ_OPT(company_name), VQ_OPT(first_name),
          VQ_OPT(last_name), VQ_OPT(email), VQ_OPT(phone), VQ_OPT(mobile),
          VQ_OPT(billing_address_line1), VQ_OPT(billing_address_line2), VQ_OPT(billing_city),
          VQ_OPT(billing_state), VQ_OPT(billing_postal_code), VQ_OPT(billing_country),
          VQ_OPT(shipping_address_line1), VQ_OPT(shipping_address_line2), VQ_OPT(shipping_city),
          VQ_OPT(shipping_state), VQ_OPT(shipping_postal_code), VQ_OPT(shipping_country),
          VQ_OPT(shipping_contact_name), VQ_DEF(shipping_same_as_billing, false),
          VQ_OPT(payment_terms), VQ_OPT(credit_limit), VQ_OPT(tax_rate_id),
          VQ_DEF(tax_exempt, false), VQ_OPT(notes), VQ_DEF(is_active, true), VQ_OPT(created_at),
          VQ_OPT(updated_at), VQ_OUT(row_version),
          skip_column("default_currency_code"),
          skip_column("created_by"),
          skip_column("updated_by"));

// One line of the customer list: who the customer is and what it owes on open invoices.
struct CustomerListRow {
  std::int64_t id = 0;
  std::optional<std::string> customer_number;
  std::string display_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  double balance_due = 0;  // over invoices neither paid nor void
  bool is_active = true;
  // The parts the display name is made of, as the row holds them; never sent.
  std::optional<std::string> company_name;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
};

// The name a person customer goes by: first and last name with one blank between them when both
// are present, the one present otherwise, "Unknown" when neither is.
std::string display_name_from_parts(const std::optional<std::string>& first_name,
                                    const std::optional<std::string>& last_name);

// Reads id, customer_number, company_name, first_name, last_name, email, phone, balance_due and
// is_active by name, in that order. `display_name` is computed, not stored: the company name when
// it is present and not empty, else display_name_from_parts. The name parts are read from the row
// and never written; is_active is true only for the stored value 1 (NULL: false).
Result<CustomerListRow> map_customer_list_row(const db::Statement& st);
VQ_REPLY(CustomerListRow, query_rows,
         VQ_OUT(id), VQ_OUT(customer_number), VQ_OUT(display_name).no_row(),
         VQ_OUT(company_name).input_only(), VQ_OUT(first_name).input_only(),
         VQ_OUT(last_name).input_only(), VQ_OUT(email), VQ_OUT(phone), VQ_OUT(balance_due),
         VQ_OUT(is_active).flag64().row_or(false));

// The argument of the customer list. Every field may be left out.
struct CustomerFilter {
  std::optional<std::string> search;  // in company name, first and last name or e-mail
  std::optional<bool> is_active;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(CustomerFilter, no_rows, VQ_OPT(search), VQ_OPT(is_active), VQ_OPT(page), VQ_OPT(per_page));

// What a merge would move from one table, written as the pair [table, number of rows].
struct CustomerMergeCount {
  std::string table;
  std::int64_t count = 0;
};
VQ_REPLY(CustomerMergeCount, no_rows_as_list, VQ_OUT(table), VQ_OUT(count));

}  // namespace velquorn::models
