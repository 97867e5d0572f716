#include "models/sales/customer_contact.h"

#include <fmt/format.h>

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(CustomerContact)

// The positional form: exactly the values of the declaration, in its order, read as the object
// with those keys would be.
Status read_input(const json& j, CustomerContact& c) {
  if (!j.is_array()) return record::read(j, c);
  const auto object = record::list_as_fields<CustomerContact>(j);
  if (!object)
    return input_error(fmt::format("invalid length {}, expected an array of {} contact values",
                                   j.size(), record::shape_of<CustomerContact>().fields.size()));
  return record::read(*object, c);
}

}  // namespace velquorn::models
