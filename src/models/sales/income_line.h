#pragma once
// What a line of a cash sale or of a customer credit sells, and where its income goes: the same
// keys and meaning in both.
#include <cstdint>
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace velquorn::models {

struct IncomeLine {
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> service_id;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
  std::optional<std::int64_t> income_account_id;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::optional<std::int64_t> tax_rate_id;
};
// The quantity and the unit price are required; the description defaults to empty.
VQ_FIELDS(IncomeLine,
          VQ_OPT(product_id), VQ_OPT(service_id), VQ_DEF(description, empty), VQ_REQ(quantity),
          VQ_REQ(unit_price), VQ_OPT(income_account_id), VQ_OPT(class_id), VQ_OPT(location_id),
          VQ_OPT(tax_rate_id));

}  // namespace velquorn::models
