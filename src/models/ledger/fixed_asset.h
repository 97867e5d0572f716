#pragma once
// A fixed asset (`fixed_assets`) with the depreciation posted for it so far.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct FixedAsset {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t asset_account_id = 0;
  std::int64_t accumulated_account_id = 0;
  std::int64_t expense_account_id = 0;
  std::string acquired_date;
  std::string in_service_date;
  double cost = 0;
  double salvage_value = 0;
  std::int64_t useful_life_months = 0;
  std::string method = "straight_line";  // as stored: "straight_line", "declining_balance", "none"
  double prior_depreciation = 0;
  std::optional<std::string> depreciation_start;
  std::string status = "active";  // as stored: "active" or "disposed"
  std::optional<std::string> disposed_date;
  std::optional<double> disposal_proceeds;
  std::optional<std::string> notes;
  double accumulated = 0;  // posted depreciation plus prior depreciation, to cents
  double book_value = 0;   // cost less accumulated, to cents
  std::optional<std::string> depreciated_through;  // latest period posted
};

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

Result<FixedAsset> map_fixed_asset_row(const db::Statement& st);

void to_json(json& j, const FixedAsset& a);
// name, the three account ids, both dates, cost and useful_life_months are required.
Status read_input(const json& j, FixedAsset& out);
Result<FixedAsset> parse_fixed_asset_input(const json& j);
void from_json(const json& j, FixedAsset& out);

}  // namespace velquorn::models
