#include "models/reports/custom_transaction_window.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"
#include "models/record_stream.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(CustomTransactionWindowRow);
VQ_REPLY_DEFINE(CustomTransactionWindow);
VQ_RECORD_STREAM_DEFINE(CustomTransactionWindowRow)
VQ_RECORD_STREAM_DEFINE(CustomTransactionWindow)

}  // namespace velquorn::models
