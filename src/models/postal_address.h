#pragma once
// A postal address as the company, its employees and its vendors keep it: the same six columns,
// under the same keys, in each.
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace velquorn::models {

struct PostalAddress {
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
};
// Every line may be left out.
VQ_FIELDS(PostalAddress,
          VQ_OPT(address_line1), VQ_OPT(address_line2), VQ_OPT(city), VQ_OPT(state),
          VQ_OPT(postal_code), VQ_OPT(country));

}  // namespace velquorn::models
