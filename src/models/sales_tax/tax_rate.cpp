#include "models/sales_tax/tax_rate.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(TaxRate)

}  // namespace velquorn::models
