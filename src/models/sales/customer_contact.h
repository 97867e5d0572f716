#pragma once
// A contact person of a customer: one row of `customer_contacts`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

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

// The columns in the order map_row<CustomerContact> reads them by position.
inline constexpr std::string_view kCustomerContactColumns =
    "id, customer_id, name, title, email, phone, notes, is_primary, created_at, updated_at";

// Read by position; is_primary is true only for the stored value 1. The page's input is an object
// (unknown keys ignored) or an array of the ten values in field order.
VQ_RECORD(CustomerContact, by_position,
          VQ_OPT(id), VQ_OPT(customer_id), VQ_REQ(name), VQ_OPT(title), VQ_OPT(email),
          VQ_OPT(phone), VQ_OPT(notes), VQ_DEF(is_primary, false).flag64(), VQ_OPT(created_at),
          VQ_OPT(updated_at));

}  // namespace velquorn::models
