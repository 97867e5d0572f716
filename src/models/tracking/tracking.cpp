#include "models/tracking/tracking.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Class)
VQ_RECORD_DEFINE(ClassFilter)
VQ_REPLY_DEFINE(ClassListRow);
VQ_RECORD_DEFINE(LocationFilter)
VQ_REPLY_DEFINE(LocationListRow);
VQ_RECORD_DEFINE(Location)

}  // namespace velquorn::models
