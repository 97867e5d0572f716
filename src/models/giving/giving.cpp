/*
 * Expands the reply definitions for the giving types declared in the header.
 */
#include "models/giving/giving.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(GivingDonor);
VQ_REPLY_DEFINE(GivingGift);
VQ_REPLY_DEFINE(GivingStatement);

}  // namespace velquorn::models
