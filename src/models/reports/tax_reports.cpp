/*
 * Emits the tax records' reply code and looks up a form's line by its code.
 */
#include "models/reports/tax_reports.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(TaxLineKind)
VQ_REPLY_DEFINE(TaxFormLine);
VQ_REPLY_DEFINE(TaxForm);
VQ_REPLY_DEFINE(TaxLineMapping);
VQ_REPLY_DEFINE(TaxLineAccount);
VQ_REPLY_DEFINE(TaxSummaryLine);
VQ_REPLY_DEFINE(UnmappedAccount);
VQ_REPLY_DEFINE(TaxSummary);

const TaxFormLine* TaxForm::line(std::string_view code) const {
  // By reference, since the returned pointer must lead into the catalogue and not to a copy that
  // ends with the loop.
  for (const auto& l : lines)
    if (l.code == code) return &l;
  return nullptr;
}

}  // namespace velquorn::models
