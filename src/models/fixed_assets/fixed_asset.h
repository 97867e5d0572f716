#pragma once
// A fixed asset (`fixed_assets`) with the depreciation posted for it so far, its schedule of
// months, a depreciation run's answer and the request that disposes of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct FixedAsset {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t asset_account_id = 0;
  std::int64_t accumulated_account_id = 0;
  std::int64_t expense_account_id = 0;
  Date acquired_date;
  Date in_service_date;
  double cost = 0;
  double salvage_value = 0;
  std::int64_t useful_life_months = 0;
  std::string method = "straight_line";  // as stored: "straight_line", "declining_balance", "none"
  double prior_depreciation = 0;
  std::optional<Date> depreciation_start;
  std::string status = "active";  // as stored: "active" or "disposed"
  std::optional<Date> disposed_date;
  std::optional<double> disposal_proceeds;
  std::optional<std::string> notes;
  double accumulated = 0;  // posted depreciation plus prior depreciation, to cents
  double book_value = 0;   // cost less accumulated, to cents
  std::optional<Date> depreciated_through;  // latest period posted
};
// name, the three account ids, both dates, cost and useful_life_months are required.
// Read by position from VQ_FIXED_ASSET_QUERY. Two members are computed, not stored: the row's
// `accumulated` column is the depreciation posted so far (NULL: none), to which
// map_fixed_asset_row adds the prior depreciation, and `book_value` has no column: it is the cost
// less that total.
VQ_RECORD(FixedAsset, by_position,
          VQ_OPT(id), VQ_REQ(name), VQ_OPT(description), VQ_REQ(asset_account_id),
          VQ_REQ(accumulated_account_id), VQ_REQ(expense_account_id), VQ_REQ(acquired_date),
          VQ_REQ(in_service_date), VQ_REQ(cost), VQ_DEF(salvage_value, 0.0),
          VQ_REQ(useful_life_months), VQ_DEF(method, "straight_line"),
          VQ_DEF(prior_depreciation, 0.0), VQ_OPT(depreciation_start), VQ_DEF(status, "active"),
          VQ_OPT(disposed_date), VQ_OPT(disposal_proceeds), VQ_OPT(notes),
          VQ_DEF(accumulated, 0.0).row_or(0.0), VQ_DEF(book_value, 0.0).no_row(),
          VQ_OPT(depreciated_through));

#define VQ_FIXED_ASSET_QUERY                                                                   \
  "SELECT a.id, a.name, a.description, a.asset_account_id, a.accumulated_account_id, "         \
  "a.expense_account_id, a.acquired_date, a.in_service_date, a.cost, a.salvage_value, "        \
  "a.useful_life_months, a.method, a.prior_depreciation, a.depreciation_start, a.status, "     \
  "a.disposed_date, a.disposal_proceeds, a.notes, "                                            \
  "COALESCE((SELECT SUM(amount) FROM fixed_asset_depreciation d WHERE d.asset_id = a.id), 0), " \
  "(SELECT MAX(period_end) FROM fixed_asset_depreciation d WHERE d.asset_id = a.id) "          \
  "FROM fixed_assets a"
inline constexpr std::string_view kFixedAssetSelect = VQ_FIXED_ASSET_QUERY;
inline constexpr std::string_view kFixedAssetById = VQ_FIXED_ASSET_QUERY " WHERE a.id = ?1";
inline constexpr std::string_view kFixedAssetList =
    VQ_FIXED_ASSET_QUERY " ORDER BY a.status, a.in_service_date, a.name";

// One row of the query, with `accumulated` and `book_value` worked out to cents.
Result<FixedAsset> map_fixed_asset_row(const db::Statement& st);

// One month of an asset's schedule.
struct DepreciationScheduleRow {
  Date period_end;
  double amount = 0;
  double accumulated = 0;
  double book_value = 0;
  bool posted = false;
};
VQ_REPLY(DepreciationScheduleRow, no_rows,
         VQ_OUT(period_end), VQ_OUT(amount), VQ_OUT(accumulated), VQ_OUT(book_value),
         VQ_OUT(posted));

// One month a run posted: its entry, its total and how many assets it took.
struct DepreciationRunEntry {
  Date period_end;
  std::int64_t journal_entry_id = 0;
  double amount = 0;
  std::uint64_t assets = 0;
};
VQ_REPLY(DepreciationRunEntry, no_rows,
         VQ_OUT(period_end), VQ_OUT(journal_entry_id), VQ_OUT(amount), VQ_OUT(assets));

struct DepreciationRun {
  std::vector<DepreciationRunEntry> entries;
  double total = 0;
};
VQ_REPLY(DepreciationRun, no_rows, VQ_OUT(entries), VQ_OUT(total));

struct DisposeAsset {
  std::int64_t asset_id = 0;
  Date date;
  double proceeds = 0;
  std::optional<std::int64_t> proceeds_account_id;
};
VQ_RECORD(DisposeAsset, no_rows,
          VQ_REQ(asset_id), VQ_REQ(date), VQ_DEF(proceeds, 0.0), VQ_OPT(proceeds_account_id));

}  // namespace velquorn::models
