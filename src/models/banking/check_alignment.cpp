/*
 * Pairs the header's VQ_RECORD with its define, keeping record_io.h out of the header.
 */
#include "models/banking/check_alignment.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(CheckAlignment)

}  // namespace velquorn::models
