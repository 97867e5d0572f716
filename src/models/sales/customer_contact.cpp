#include "models/sales/customer_contact.h"

#include <fmt/format.h>

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(CustomerContact)

// The positional form: exactly the values of the declaration, in its order, read as the object
// with those keys would be.
Status read_input(const json& j, CustomerContact& c) {
  if (!j.is_array()) return record::read(j, c);
  json object = json::object();
  std::size_t i = 0;
  record::each_field<CustomerContact>([&](const auto& f) {
    if (i < j.size()) object[std::string(f.key)] = j[i];
    ++i;
  });
  if (j.size() != i)
    return input_error(
        fmt::format("invalid length {}, expected an array of {} contact values", j.size(), i));
  return record::read(object, c);
}

}  // namespace velquorn::models
