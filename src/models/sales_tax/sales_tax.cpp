#include "models/sales_tax/sales_tax.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(SalesTaxFilingStatus)
VQ_ENUM_DEFINE(JurisdictionType)
VQ_ENUM_DEFINE(FilingFrequency)
VQ_RECORD_DEFINE(TaxJurisdiction)
VQ_REPLY_DEFINE(TaxJurisdictionListRow);
VQ_RECORD_DEFINE(TaxJurisdictionFilter)
VQ_RECORD_DEFINE(SalesTaxCollected)
VQ_REPLY_DEFINE(SalesTaxReportRow);
VQ_REPLY_DEFINE(RateWithoutJurisdiction);
VQ_REPLY_DEFINE(SalesTaxReport);
VQ_RECORD_DEFINE(SalesTaxFiling)
VQ_REPLY_DEFINE(SalesTaxFilingListRow);
VQ_RECORD_DEFINE(SalesTaxFilingFilter)
VQ_REPLY_DEFINE(UpcomingSalesTaxFiling);

}  // namespace velquorn::models
