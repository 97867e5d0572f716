/*
 * Expands VQ_REPLY_DEFINE once for each struct that the header declares with VQ_REPLY.
 */
#include "models/accountant_copy/accountant_file.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(Manifest);
VQ_REPLY_DEFINE(SentLine);
VQ_REPLY_DEFINE(SentEntry);
VQ_REPLY_DEFINE(ChangesManifest);
VQ_REPLY_DEFINE(ChangesPayload);

}  // namespace velquorn::models
