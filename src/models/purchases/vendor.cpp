/*
 * Defines the record conversions for vendors, their filter and list rows.
 */
#include "models/purchases/vendor.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Vendor)
VQ_RECORD_DEFINE(VendorFilter)
VQ_REPLY_DEFINE(VendorSummary);

}  // namespace velquorn::models
