/*
 * Gives each struct under VQ_REPLY in the preview header its VQ_REPLY_DEFINE.
 */
#include "models/accountant_copy/changes_preview.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(PreviewLine);
VQ_REPLY_DEFINE(PreviewEntry);
VQ_REPLY_DEFINE(ChangesPreview);

}  // namespace velquorn::models
