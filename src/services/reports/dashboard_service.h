#pragma once
// The home screen's figures: the year's profit and loss on either basis, what is owed both ways
// and how much of it is late, counts of the active parties and open documents, the money due in
// the next 30, 60 and 90 days, and the newest invoices and bills. Nothing is stored; every figure
// is read at the moment of the call, the profit and loss through the report builders so that the
// dashboard and the statement of the same year never disagree.
//
// Today is the local calendar date (clock::today_text()), for the year, the windows and what is
// overdue alike: a user west of UTC working in the evening is still in their own day.
//
// A failing read fails: no figure here is ever shown as 0 in place of one that could not be read,
// since a zero would pass for a company that owes and is owed nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/reports/dashboard.h"

namespace velquorn::dashboard_service {

using models::CashFlowPeriod;
using models::DashboardData;
using models::DashboardStats;
using models::RecentActivity;

// The `limit` most recently entered invoices and the `limit` most recently entered bills, newest
// document date first (dates compared as bytes; on equal dates invoices before bills, then the
// later entered first), cut to `limit`. 0 gives none; a negative limit gives every document. A
// row that cannot be described (a bill whose vendor row is gone) is left out.
Result<std::vector<RecentActivity>> query_recent_activity(db::Database& db, std::int32_t limit);

// Open invoice and bill balances due from today through today + 30, 60 and 90 days, both ends
// included: the windows are cumulative, and what is already late is in none of them.
Result<std::vector<CashFlowPeriod>> compute_cash_flow_projection(db::Database& db);

// The calendar year's profit and loss (this year when none is given) on the basis asked for, and
// today's balances and counts, which depend on neither.
Result<DashboardStats> compute_dashboard_stats(db::Database& db, std::optional<std::int32_t> year,
                                               bool cash);

// This year's figures, the projection and the ten newest documents, read under one hold of the
// lock so the three parts come from one state of the books. Any part failing fails the whole.
Result<DashboardData> build_dashboard_data(db::Database& db, bool cash);

}  // namespace velquorn::dashboard_service
