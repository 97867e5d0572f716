/*
 * Defines what the headers' VQ_REPLY lines declare for three reply records.
 */
#include "models/web_connector/qbwc_run.h"
#include "models/web_connector/qwc_file.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(QbwcOutcome);
VQ_REPLY_DEFINE(QbwcRunResult);
VQ_REPLY_DEFINE(QwcFile);

}  // namespace velquorn::models
