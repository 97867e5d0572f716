#pragma once
// How far a build of the kept totals beside the company's use has come (db/month_balances.h). It
// reads the lines once for the tables by account, which every first screen reads, and adds those
// at once; then it reads them for the rest, adds those and clears its mark, and fills the totals
// by name over every date (db/party_totals.h) from the months that then stand.
#include <functional>

namespace velquorn::db {

class Connection;

// Whether the tables by account (perf_account_months, perf_account_day_lines) and the accounts'
// running balances stand for the lines, as the caller's transaction sees the file: from the
// moment a build has added them, and whenever `month_totals_ready`.
bool account_totals_ready(Connection& conn);

// Where a test's hold (set_month_totals_build_hold) stops a build in steps: once the lines are
// summed, before any of their sums is added, once the tables by account are added and before
// the rest, (totals marked for a check rather than emptied) once the stamps are checked and
// before what the check found is written, or after each piece of the rest is added.
enum class BuildHold { summed, accounts_added, checked, piece_added };
void set_month_totals_build_hold(std::function<void()> hold, BuildHold at);

}  // namespace velquorn::db
