/*
 * Supplies the out-of-line definitions for the settings record its header declares.
 */
#include "models/company/app_settings.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(AppSettings)

}  // namespace velquorn::models
