#include "models/security/security_status.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(AuthStatus);

VQ_REPLY_DEFINE(EncryptionStatus);

}  // namespace velquorn::models
