/*
 * Turns a row of the fixed asset queries into a FixedAsset and carries that record to and from
 * JSON. The row map works out the accumulated depreciation and book value itself, while the JSON
 * reader takes both as sent, or 0, and does not recompute them.
 */
#include "models/ledger/fixed_asset.h"

#include "common/money.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<FixedAsset> map_fixed_asset_row(const db::Statement& st) {
  using namespace rows;
  FixedAsset a;
  // The numbers are positions in the select list of VQ_FIXED_ASSET_QUERY, so a column added,
  // dropped or moved there shifts the numbers here too.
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
  // Column 18 is the sum of the posted depreciation, 0 for an asset with no postings. It stays in
  // a local because the record keeps only the combined figure.
  VQ_READ(posted, amount_or(st, 18, 0));
  VQ_READ(a.depreciated_through, opt_text(st, 19));
  // Book value uses the rounded accumulated figure, so this line comes first. With cost 10000,
  // prior depreciation 500 and 1200 posted, accumulated is 1700 and book value 8300; salvage value
  // plays no part in either.
  a.accumulated = money::round_cents(posted + a.prior_depreciation);
  a.book_value = money::round_cents(a.cost - a.accumulated);
  return a;
}

void to_json(json& nlohmann_json_j, const FixedAsset& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, description, asset_account_id, accumulated_account_id,
              expense_account_id, acquired_date, in_service_date, cost, salvage_value,
              useful_life_months, method, prior_depreciation, depreciation_start, status,
              disposed_date, disposal_proceeds, notes, accumulated, book_value,
              depreciated_through)
}

Status read_input(const json& j, FixedAsset& a) {
  return FieldReader(j)
      .optional("id", a.id)
      .required("name", a.name)
      .optional("description", a.description)
      .required("asset_account_id", a.asset_account_id)
      .required("accumulated_account_id", a.accumulated_account_id)
      .required("expense_account_id", a.expense_account_id)
      .required("acquired_date", a.acquired_date)
      .required("in_service_date", a.in_service_date)
      .required("cost", a.cost)
      .defaulted("salvage_value", a.salvage_value, 0.0)
      .required("useful_life_months", a.useful_life_months)
      .defaulted("method", a.method, "straight_line")
      .defaulted("prior_depreciation", a.prior_depreciation, 0.0)
      .optional("depreciation_start", a.depreciation_start)
      .defaulted("status", a.status, "active")
      .optional("disposed_date", a.disposed_date)
      .optional("disposal_proceeds", a.disposal_proceeds)
      .optional("notes", a.notes)
      .defaulted("accumulated", a.accumulated, 0.0)
      .defaulted("book_value", a.book_value, 0.0)
      .optional("depreciated_through", a.depreciated_through)
      .status();
}

Result<FixedAsset> parse_fixed_asset_input(const json& j) {
  FixedAsset a;
  // A failed read passes on only its error, so a partly filled asset does not reach the caller.
  if (auto s = read_input(j, a); !s) return fail(s.error());
  return a;
}
VQ_JSON_FROM_INPUT(FixedAsset)

}  // namespace velquorn::models
