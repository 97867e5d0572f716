/*
 * Gives the aging types their reply definitions, one for each VQ_REPLY in the header.
 */
#include "models/reports/agings.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(AgingBuckets);

VQ_REPLY_DEFINE(AgingRow);

VQ_REPLY_DEFINE(AgingReport);

}  // namespace velquorn::models
