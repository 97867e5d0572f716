/*
 * Emits the customer records' read and write code, and works out the name shown in the customer
 * list from the row just read.
 */
#include "models/sales/customer.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Customer)

std::string display_name_from_parts(const std::optional<std::string>& first_name,
                                    const std::optional<std::string>& last_name) {
  if (first_name && last_name) return *first_name + " " + *last_name;
  if (first_name) return *first_name;
  if (last_name) return *last_name;
  return "Unknown";
}

Result<CustomerListRow> map_customer_list_row(const db::Statement& st) {
  auto r = map_row<CustomerListRow>(st);
  if (!r) return r;
  // Must follow map_row, which does not fill display_name because that field is marked no_row. An
  // empty company name counts as missing.
  r->display_name = r->company_name && !r->company_name->empty()
                        ? *r->company_name
                        : display_name_from_parts(r->first_name, r->last_name);
  return r;
}

VQ_REPLY_DEFINE(CustomerListRow);
VQ_REPLY_DEFINE(CustomerMergeCount);
VQ_RECORD_DEFINE(CustomerFilter)

}  // namespace velquorn::models
