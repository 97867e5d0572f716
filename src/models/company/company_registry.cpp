/*
 * Supplies the out-of-line definitions for the three reply types its header declares.
 */
#include "models/company/company_registry.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(CompanyEntry);
VQ_REPLY_DEFINE(CompanyRegistry);
VQ_REPLY_DEFINE(CompanySummary);

}  // namespace velquorn::models
