/*
 * Defines the settings record, its reply form and its update argument out of line.
 */
#include "models/company/company_settings.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(CompanySettings)
VQ_REPLY_DEFINE(CompanySettingsReply);
VQ_RECORD_DEFINE(CompanySettingsArgs)

}  // namespace velquorn::models
