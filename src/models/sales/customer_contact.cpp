#include "models/sales/customer_contact.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<CustomerContact> map_customer_contact_row(const db::Statement& st) {
  using namespace rows;
  CustomerContact c;
  VQ_READ(c.id, int64(st, 0));
  VQ_READ(c.customer_id, int64(st, 1));
  VQ_READ(c.name, text(st, 2));
  VQ_READ(c.title, opt_text(st, 3));
  VQ_READ(c.email, opt_text(st, 4));
  VQ_READ(c.phone, opt_text(st, 5));
  VQ_READ(c.notes, opt_text(st, 6));
  VQ_READ(c.is_primary, flag64_exact(st, 7));
  VQ_READ(c.created_at, opt_text(st, 8));
  VQ_READ(c.updated_at, opt_text(st, 9));
  return c;
}

void to_json(json& nlohmann_json_j, const CustomerContact& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, customer_id, name, title, email, phone, notes, is_primary, created_at,
              updated_at)
}

namespace {

// The positional form: exactly the ten values, in field order.
Status read_positional(const json& j, CustomerContact& c) {
  constexpr std::size_t kFields = 10;
  if (j.size() != kFields)
    return input_error(fmt::format("invalid length {}, expected an array of {} contact values",
                                   j.size(), kFields));
  const char* names[kFields] = {"id",    "customer_id", "name",       "title",     "email",
                                "phone", "notes",       "is_primary", "created_at", "updated_at"};
  const Status steps[kFields] = {
      read_input(j[0], c.id),    read_input(j[1], c.customer_id), read_input(j[2], c.name),
      read_input(j[3], c.title), read_input(j[4], c.email),       read_input(j[5], c.phone),
      read_input(j[6], c.notes), read_input(j[7], c.is_primary),  read_input(j[8], c.created_at),
      read_input(j[9], c.updated_at)};
  for (std::size_t i = 0; i < kFields; ++i)
    if (!steps[i])
      return input_error(
          fmt::format("invalid value for field `{}`: {}", names[i], steps[i].error().message));
  return {};
}

}  // namespace

Status read_input(const json& j, CustomerContact& c) {
  if (j.is_array()) return read_positional(j, c);
  return FieldReader(j)
      .optional("id", c.id)
      .optional("customer_id", c.customer_id)
      .required("name", c.name)
      .optional("title", c.title)
      .optional("email", c.email)
      .optional("phone", c.phone)
      .optional("notes", c.notes)
      .defaulted("is_primary", c.is_primary, false)
      .optional("created_at", c.created_at)
      .optional("updated_at", c.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(CustomerContact)

}  // namespace velquorn::models
