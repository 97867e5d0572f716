#include "models/sales/customer_contact.h"

#include "models/record_io.h"

namespace velquorn::models {

// The positional form: exactly the values of the declaration, in its order, read as the object
// with those keys would be.
VQ_RECORD_DEFINE_LIST_FORM(CustomerContact, "contact")

}  // namespace velquorn::models
