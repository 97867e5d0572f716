#include "models/company/company_settings.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(CompanySettings)
VQ_RECORD_DEFINE(CompanySettingsArgs)

Result<CompanySettings> parse_company_settings_input(const json& j) {
  CompanySettings s;
  if (auto r = read_input(j, s); !r) return fail(r.error());
  return s;
}

}  // namespace velquorn::models
