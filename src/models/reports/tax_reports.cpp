#include "models/reports/tax_reports.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(TaxLineKind)
VQ_REPLY_DEFINE(TaxFormLine);
VQ_REPLY_DEFINE(TaxForm);
VQ_REPLY_DEFINE(TaxLineMapping);
VQ_REPLY_DEFINE(TaxSummaryLine);

const TaxFormLine* TaxForm::line(std::string_view code) const {
  for (const auto& l : lines)
    if (l.code == code) return &l;
  return nullptr;
}

void to_json(json& j, const TaxLineAccount& a) { j = json::array({a.label, a.amount}); }

void to_json(json& j, const UnmappedAccount& a) { j = json::array({a.account_id, a.label, a.amount}); }

void to_json(json& nlohmann_json_j, const TaxSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(form, form_name, start_date, end_date, basis, lines, total_income, total_deductions,
              unmapped)
}

}  // namespace velquorn::models
