/*
 * Defines what the header's VQ_RECORD line declares for the connection record.
 */
#include "models/web_connector/qbwc_connection.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(QbwcConnection)

}  // namespace velquorn::models
