#include "models/sales/customer.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<Customer> map_customer_row(const db::Statement& st) {
  using namespace rows;
  Customer c;
  VQ_READ(c.id, int64(st, "id"));
  VQ_READ(c.customer_number, opt_text(st, "customer_number"));
  VQ_READ(c.company_name, opt_text(st, "company_name"));
  VQ_READ(c.first_name, opt_text(st, "first_name"));
  VQ_READ(c.last_name, opt_text(st, "last_name"));
  VQ_READ(c.email, opt_text(st, "email"));
  VQ_READ(c.phone, opt_text(st, "phone"));
  VQ_READ(c.mobile, opt_text(st, "mobile"));
  VQ_READ(c.billing_address_line1, opt_text(st, "billing_address_line1"));
  VQ_READ(c.billing_address_line2, opt_text(st, "billing_address_line2"));
  VQ_READ(c.billing_city, opt_text(st, "billing_city"));
  VQ_READ(c.billing_state, opt_text(st, "billing_state"));
  VQ_READ(c.billing_postal_code, opt_text(st, "billing_postal_code"));
  VQ_READ(c.billing_country, opt_text(st, "billing_country"));
  VQ_READ(c.shipping_address_line1, opt_text(st, "shipping_address_line1"));
  VQ_READ(c.shipping_address_line2, opt_text(st, "shipping_address_line2"));
  VQ_READ(c.shipping_city, opt_text(st, "shipping_city"));
  VQ_READ(c.shipping_state, opt_text(st, "shipping_state"));
  VQ_READ(c.shipping_postal_code, opt_text(st, "shipping_postal_code"));
  VQ_READ(c.shipping_country, opt_text(st, "shipping_country"));
  VQ_READ(c.shipping_contact_name, opt_text(st, "shipping_contact_name"));
  VQ_READ(c.shipping_same_as_billing, flag32_exact(st, "shipping_same_as_billing"));
  VQ_READ(c.payment_terms, opt_int32(st, "payment_terms"));
  VQ_READ(c.credit_limit, opt_amount(st, "credit_limit"));
  VQ_READ(c.tax_rate_id, opt_int64(st, "tax_rate_id"));
  VQ_READ(c.tax_exempt, flag32_exact(st, "tax_exempt"));
  VQ_READ(c.notes, opt_text(st, "notes"));
  VQ_READ(c.is_active, flag32_exact(st, "is_active"));
  VQ_READ(c.created_at, opt_text(st, "created_at"));
  VQ_READ(c.updated_at, opt_text(st, "updated_at"));
  VQ_READ(c.row_version, int64(st, "row_version"));
  return c;
}

void to_json(json& nlohmann_json_j, const Customer& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, customer_number, company_name, first_name, last_name, email, phone, mobile,
              billing_address_line1, billing_address_line2, billing_city, billing_state,
              billing_postal_code, billing_country, shipping_address_line1,
              shipping_address_line2, shipping_city, shipping_state, shipping_postal_code,
              shipping_country, shipping_contact_name, shipping_same_as_billing, payment_terms,
              credit_limit, tax_rate_id, tax_exempt, notes, is_active, created_at, updated_at,
              row_version)
}

Status read_input(const json& j, Customer& c) {
  return FieldReader(j)
      .optional("id", c.id)
      .optional("customer_number", c.customer_number)
      .optional("company_name", c.company_name)
      .optional("first_name", c.first_name)
      .optional("last_name", c.last_name)
      .optional("email", c.email)
      .optional("phone", c.phone)
      .optional("mobile", c.mobile)
      .optional("billing_address_line1", c.billing_address_line1)
      .optional("billing_address_line2", c.billing_address_line2)
      .optional("billing_city", c.billing_city)
      .optional("billing_state", c.billing_state)
      .optional("billing_postal_code", c.billing_postal_code)
      .optional("billing_country", c.billing_country)
      .optional("shipping_address_line1", c.shipping_address_line1)
      .optional("shipping_address_line2", c.shipping_address_line2)
      .optional("shipping_city", c.shipping_city)
      .optional("shipping_state", c.shipping_state)
      .optional("shipping_postal_code", c.shipping_postal_code)
      .optional("shipping_country", c.shipping_country)
      .optional("shipping_contact_name", c.shipping_contact_name)
      .defaulted("shipping_same_as_billing", c.shipping_same_as_billing, false)
      .optional("payment_terms", c.payment_terms)
      .optional("credit_limit", c.credit_limit)
      .optional("tax_rate_id", c.tax_rate_id)
      .defaulted("tax_exempt", c.tax_exempt, false)
      .optional("notes", c.notes)
      .defaulted("is_active", c.is_active, true)
      .optional("created_at", c.created_at)
      .optional("updated_at", c.updated_at)
      .status();
}

Result<Customer> parse_customer_input(const json& j) {
  Customer c;
  if (auto r = read_input(j, c); !r) return fail(r.error());
  return c;
}

VQ_JSON_FROM_INPUT(Customer)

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

void to_json(json& nlohmann_json_j, const CustomerListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, customer_number, display_name, email, phone, balance_due, is_active)
}

}  // namespace velquorn::models
