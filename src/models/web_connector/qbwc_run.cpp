#include "models/web_connector/qbwc_run.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(QbwcOutcome);
VQ_REPLY_DEFINE(QbwcRunResult);

}  // namespace velquorn::models
