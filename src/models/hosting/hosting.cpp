/*
 * Supplies the definitions behind the header's declarations: GrantRecord as a full record, the
 * other types as replies.
 */
#include "models/hosting/hosting.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(GrantRecord)
VQ_REPLY_DEFINE(CompanyUser);
VQ_REPLY_DEFINE(PairedDevice);
VQ_REPLY_DEFINE(AccessLogEntry);
VQ_REPLY_DEFINE(HostingStatus);
VQ_REPLY_DEFINE(HostProfileView);
VQ_REPLY_DEFINE(ClientSignedIn);

}  // namespace velquorn::models
