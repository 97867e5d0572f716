#include "models/fixed_assets/fixed_asset.h"

#include "common/money.h"
#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<FixedAsset> map_fixed_asset_row(const db::Statement& st) {
  using namespace rows;
  FixedAsset a;
  VQ_READ(a.id, opt_int64(st, 0));
  VQ_READ(a.name, text(st, 1));
  VQ_READ(a.description, opt_text(st, 2));
  VQ_READ(a.asset_account_id, int64(st, 3));
  VQ_READ(a.accumulated_account_id, int64(st, 4));
  VQ_READ(a.expense_account_id, int64(st, 5));
  VQ_READ(a.acquired_date, text(st, 6));
  VQ_READ(a.in_service_date, text(st, 7));
  VQ_READ(a.cost, amount(st, 8));
  VQ_READ(a.salvage_value, amount(st, 9));
  VQ_READ(a.useful_life_months, int64(st, 10));
  VQ_READ(a.method, text(st, 11));
  VQ_READ(a.prior_depreciation, amount(st, 12));
  VQ_READ(a.depreciation_start, opt_text(st, 13));
  VQ_READ(a.status, text(st, 14));
  VQ_READ(a.disposed_date, opt_text(st, 15));
  VQ_READ(a.disposal_proceeds, opt_amount(st, 16));
  VQ_READ(a.notes, opt_text(st, 17));
  double posted = 0;
  VQ_READ(posted, amount_or(st, 18, 0));
  VQ_READ(a.depreciated_through, opt_text(st, 19));
  a.accumulated = money::round_cents(posted + a.prior_depreciation);
  a.book_value = money::round_cents(a.cost - a.accumulated);
  return a;
}

VQ_RECORD_DEFINE(FixedAsset)
VQ_REPLY_DEFINE(DepreciationScheduleRow);
VQ_REPLY_DEFINE(DepreciationRunEntry);
VQ_REPLY_DEFINE(DepreciationRun);
VQ_RECORD_DEFINE(DisposeAsset)

Result<FixedAsset> parse_fixed_asset_input(const json& j) {
  FixedAsset a;
  if (auto s = read_input(j, a); !s) return fail(s.error());
  return a;
}

}  // namespace velquorn::models
