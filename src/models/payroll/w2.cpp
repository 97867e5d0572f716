#include "models/payroll/w2.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Efw2Options)
VQ_REPLY_DEFINE(Efw2Result);
VQ_REPLY_DEFINE(Filing);

}  // namespace velquorn::models
