#pragma once
// Recurring bills. For now this module holds the program-wide date check that the validators of
// many record kinds call with their own field label.
#include <string_view>

#include "common/error.h"

namespace velquorn::recurring_bill_service {

// Refuses, as Validation with the label in front: "{label} cannot be empty" (blank after
// trimming), "{label} must be in YYYY-MM-DD format" (not three pieces at "-"), "{label} must be a
// valid date in YYYY-MM-DD format" (a piece that is not a number, a year outside 1900-2100, a
// month outside 1-12, a day outside 1-31). The day is not tested against its month and the digits
// need not be padded: callers that store the date in the books test it with dates::is_valid too.
Status validate_date(std::string_view value, std::string_view label);

}  // namespace velquorn::recurring_bill_service
