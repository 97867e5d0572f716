#pragma once
// Reads of the totals kept by posting (db/month_balances.h) for the reports that ask many spans
// at once or split an amount by location. Each read costs the kept rows it covers and
// adds them up in place: no sort of the rows, no row kept. The caller holds the lock and has
// asked whether the tables stand for the lines (account_totals_ready, month_totals_ready); where
// they do not, the lines answer, through the ledger's own reads.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"

namespace velquorn::db {

class Connection;

struct KeptCents {
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};
using KeptCentsByAccount = std::unordered_map<std::int64_t, KeptCents>;

// The lines dated from `from` through `to` (strict dates, both inclusive).
struct DaySpan {
  std::string_view from;
  std::string_view to;
};

// Per span, per account of the chart with lines in it, the debit and credit cents of those lines:
// for each span what the ledger's balances answer for it alone (the lines through its end less
// those before its start, each read from the months before its date and the nearer end of the
// date's own month), with the months from the first span's month to the last span's read once for
// all of them. From the tables by account.
Result<std::vector<KeptCentsByAccount>> account_cents_by_span(Connection& c, std::span<const DaySpan> spans);

// Hands `visit` each kept row by account, class and location whose lines together are those
// dated from `from` through `to`, as its account, its location (0 for none) and its cents, with
// the sign it counts with: the whole months from the totals by month, the days of a part month
// from the totals by day, added, or taken away from its whole month when that reads fewer days.
// The rows of one account and location come once per class and per read. False, and nothing
// visited, when the dates are not strict or the span is empty: the lines answer those.
using LocationVisit = std::function<void(std::int64_t account_id, std::int64_t location_id, const KeptCents& cents,
                                         int sign)>;
Result<bool> each_location_row(Connection& c, std::string_view from, std::string_view to, const LocationVisit& visit);

}  // namespace velquorn::db
