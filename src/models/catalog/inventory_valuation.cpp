/*
 * Pairs the header's two valuation reply lists with their defines.
 */
#include "models/catalog/inventory_valuation.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(InventoryValuationLine);
VQ_REPLY_DEFINE(InventoryValuation);

}  // namespace velquorn::models
