#pragma once
// A contact person of a customer: one row of `customer_contacts`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct CustomerContact {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> customer_id;
  std::string name;
  std::optional<std::string> title;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> notes;
  bool is_primary = false;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

// The columns in the order map_customer_contact_row reads them by position.
inline constexpr std::string_view kCustomerContactColumns =
    "id, customer_id, name, title, email, phone, notes, is_primary, created_at, updated_at";

// Reads the ten columns by position; is_primary is true only for the stored value 1.
Result<CustomerContact> map_customer_contact_row(const db::Statement& st);

// All ten keys in field order, none as null.
void to_json(json& j, const CustomerContact& c);
// From an object (name required, is_primary a boolean when present, unknown keys ignored) or
// from an array of the ten values in field order.
Status read_input(const json& j, CustomerContact& out);
void from_json(const json& j, CustomerContact& out);

}  // namespace velquorn::models
