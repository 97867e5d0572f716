/*
 * Defines the replies declared in the header, with parts such as GroupedParty and GroupedLine
 * before the GroupedDocument that holds them.
 */
#include "models/imports/import_results.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(ImportRowError);
VQ_REPLY_DEFINE(DataImportResult);
VQ_REPLY_DEFINE(GroupedParty);
VQ_REPLY_DEFINE(GroupedLine);
VQ_REPLY_DEFINE(GroupedDocument);
VQ_REPLY_DEFINE(GroupedPreview);
VQ_REPLY_DEFINE(GroupedImportResult);

}  // namespace velquorn::models
