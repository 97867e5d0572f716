#include "models/sales/customer.h"

#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Customer)

Result<Customer> parse_customer_input(const json& j) {
  Customer c;
  if (auto r = read_input(j, c); !r) return fail(r.error());
  return c;
}


std::string display_name_from_parts(const std::optional<std::string>& first_name,
                                    const std::optional<std::string>& last_name) {
  if (first_name && last_name) return *first_name + " " + *last_name;
  if (first_name) return *first_name;
  if (last_name) return *last_name;
  return "Unknown";
}

Result<CustomerListRow> map_customer_list_row(const db::Statement& st) {
  using namespace rows;
  CustomerListRow r;
  std::optional<std::string> company_name, first_name, last_name;
  VQ_READ(r.id, int64(st, "id"));
  VQ_READ(r.customer_number, opt_text(st, "customer_number"));
  VQ_READ(company_name, opt_text(st, "company_name"));
  VQ_READ(first_name, opt_text(st, "first_name"));
  VQ_READ(last_name, opt_text(st, "last_name"));
  VQ_READ(r.email, opt_text(st, "email"));
  VQ_READ(r.phone, opt_text(st, "phone"));
  VQ_READ(r.balance_due, amount(st, "balance_due"));
  VQ_READ(r.is_active, flag64_exact_or(st, "is_active", false));
  r.display_name = company_name && !company_name->empty()
                       ? std::move(*company_name)
                       : display_name_from_parts(first_name, last_name);
  return r;
}

VQ_REPLY_DEFINE(CustomerListRow);

}  // namespace velquorn::models
