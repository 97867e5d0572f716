#include "models/imports/iif_records.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(IifPreviewTransaction);
VQ_REPLY_DEFINE(IifAccountUse);
VQ_REPLY_DEFINE(IifCreatedDocument);
VQ_REPLY_DEFINE(IifImportResult);
VQ_REPLY_DEFINE(IifNameSummary);
VQ_REPLY_DEFINE(IifPreview);

}  // namespace velquorn::models
