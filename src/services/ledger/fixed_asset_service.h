#pragma once
// Fixed assets: the register, each asset's month-by-month depreciation, the monthly runs that
// post it (one entry per month for every asset due), and disposal with its gain or loss.
//
// The schedule is the one source of monthly amounts: a run posts its unposted months, a disposal
// posts the months still due before it, the screen shows it. A posted month keeps what was
// really posted, and the months after it spread what is left. Every write that changes the
// books runs in one transaction whose checks are made inside it, so a refusal writes nothing and
// no other writer can slip between a check and the change it guards.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/fixed_assets/fixed_asset.h"

namespace velquorn::fixed_asset_service {

using models::DepreciationRun;
using models::DepreciationRunEntry;
using models::DepreciationScheduleRow;
using models::DisposeAsset;
using models::FixedAsset;

// The longest useful life taken, 100 years: a schedule holds at most this many months.
inline constexpr std::int64_t kMaxUsefulLifeMonths = 1200;

// A "YYYY-MM-DD" calendar date, else Validation "{text} is not a date".
Result<std::chrono::year_month_day> parse_date(std::string_view text);
// The last day of the month `k` months after the date's month (0: its own, -1: the one before).
std::chrono::year_month_day month_end(std::chrono::year_month_day date, int k);

// --- register ---------------------------------------------------------------------------------

// Every asset: active before disposed, then by in-service date and name.
Result<std::vector<FixedAsset>> list_assets(db::Database& db);
// NotFound "Fixed asset {id} not found".
Result<FixedAsset> load_asset(db::Database& db, std::int64_t id);
// Checks and writes the asset (insert without an id); returns its id. Once a month is posted for
// it, the figures the posted months rest on are frozen; a disposed asset is not changed at all.
Result<std::int64_t> save_asset(db::Database& db, const FixedAsset& asset);
// Deletes an asset nothing has been posted for.
Status delete_asset(db::Database& db, std::int64_t id);

// --- schedule ---------------------------------------------------------------------------------

// The months of the asset's remaining life as the record given describes it (an unsaved or edited
// record too), each posted month with its posted amount; ends before a disposal's month.
Result<std::vector<DepreciationScheduleRow>> compute_schedule(db::Database& db, const FixedAsset& asset);

// --- runs -------------------------------------------------------------------------------------

// Posts every unposted month ending on or before the date, one "DEP-" entry per month for all the
// assets due in it, all months in one transaction.
Result<DepreciationRun> post_depreciation_through(db::Database& db, std::string_view through_date);
// Takes back the latest posted month for every asset; none when nothing is posted.
Result<std::optional<std::string>> undo_last_depreciation_run(db::Database& db);
// The undo's body, inside its transaction: the month's rows, then its entries.
Status delete_depreciation_month(db::Database& db, std::string_view period_end,
                                 const std::vector<std::int64_t>& journal_entry_ids);

// --- disposal ---------------------------------------------------------------------------------

// Catches up the months before the disposal's month, posts the "FA-" disposal entry with its
// gain or loss, and marks the asset disposed; returns the disposal entry's id.
Result<std::int64_t> dispose_asset(db::Database& db, const DisposeAsset& request);
// The disposal's body, inside its transaction.
Result<std::int64_t> post_disposal(db::Database& db, const FixedAsset& asset, std::string_view cut_off,
                                   const DisposeAsset& request, double proceeds,
                                   std::optional<std::int64_t> proceeds_account_id,
                                   std::int64_t gain_loss_account_id);
// Removes the disposal entry and makes the asset active again; the catch-up months stay.
Status undo_disposal(db::Database& db, std::int64_t asset_id);
// The undo's body, inside its transaction.
Status reset_disposal(db::Database& db, std::int64_t asset_id);

}  // namespace velquorn::fixed_asset_service
