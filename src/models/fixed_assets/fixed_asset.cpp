/*
 * Defines the asset records and completes each asset row with totals the table does not store.
 */
#include "models/fixed_assets/fixed_asset.h"

#include "common/money.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

Result<FixedAsset> map_fixed_asset_row(const db::Statement& st) {
  auto a = map_row<FixedAsset>(st);
  if (!a) return a;
  // Must precede the book value, which subtracts this sum: cost 1200, posted 300 and prior 200
  // give accumulated 500 and book value 700.
  a->accumulated = money::round_cents(a->accumulated + a->prior_depreciation);
  a->book_value = money::round_cents(a->cost - a->accumulated);
  return a;
}

VQ_RECORD_DEFINE(FixedAsset)
VQ_REPLY_DEFINE(DepreciationScheduleRow);
VQ_REPLY_DEFINE(DepreciationRunEntry);
VQ_REPLY_DEFINE(DepreciationRun);
VQ_RECORD_DEFINE(DisposeAsset)

}  // namespace velquorn::models
