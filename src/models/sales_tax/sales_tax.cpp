#include "models/sales_tax/sales_tax.h"

#include "common/text.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

std::string_view as_str(SalesTaxFilingStatus k) { return word_of(k, kSalesTaxFilingStatusWords); }
std::string_view as_str(JurisdictionType k) { return word_of(k, kJurisdictionTypeWords); }
std::string_view as_str(FilingFrequency k) { return word_of(k, kFilingFrequencyWords); }

SalesTaxFilingStatus parse_sales_tax_filing_status(std::string_view text) {
  return match_word(unicode::to_lower(text), kSalesTaxFilingStatusWords,
                    SalesTaxFilingStatus::Draft);
}
JurisdictionType parse_jurisdiction_type(std::string_view text) {
  return match_word(unicode::to_lower(text), kJurisdictionTypeWords, JurisdictionType::State);
}
FilingFrequency parse_filing_frequency(std::string_view text) {
  return match_word(unicode::to_lower(text), kFilingFrequencyWords, FilingFrequency::Monthly);
}

namespace {
template <class E>
Result<E> stored_word(const db::Statement& st, const rows::Col& c, E (*parse)(std::string_view)) {
  auto text = rows::opt_text(st, c);
  if (!text) return fail(std::move(text.error()));
  return parse(text->value_or(""));
}
}  // namespace

Result<SalesTaxFilingStatus> stored_filing_status(const db::Statement& st, const rows::Col& c) {
  return stored_word(st, c, parse_sales_tax_filing_status);
}
Result<JurisdictionType> stored_jurisdiction_type(const db::Statement& st, const rows::Col& c) {
  return stored_word(st, c, parse_jurisdiction_type);
}
Result<FilingFrequency> stored_filing_frequency(const db::Statement& st, const rows::Col& c) {
  return stored_word(st, c, parse_filing_frequency);
}

VQ_ENUM_DEFINE(SalesTaxFilingStatus)
VQ_ENUM_DEFINE(JurisdictionType)
VQ_ENUM_DEFINE(FilingFrequency)
VQ_RECORD_DEFINE(TaxJurisdiction)
VQ_REPLY_DEFINE(TaxJurisdictionListRow);
VQ_RECORD_DEFINE(TaxJurisdictionFilter)
VQ_RECORD_DEFINE(SalesTaxCollected)
VQ_REPLY_DEFINE(SalesTaxReportRow);
VQ_REPLY_DEFINE(SalesTaxReport);
VQ_RECORD_DEFINE(SalesTaxFiling)
VQ_REPLY_DEFINE(SalesTaxFilingListRow);
VQ_RECORD_DEFINE(SalesTaxFilingFilter)
VQ_REPLY_DEFINE(UpcomingSalesTaxFiling);

}  // namespace velquorn::models
