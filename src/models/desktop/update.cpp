/*
 * Defines out of line the reply declared for an update check.
 */
#include "models/desktop/update.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(UpdateCheckResult);

}  // namespace velquorn::models
