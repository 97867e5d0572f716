#pragma once
// The general ledger as a screen shows it: one list of rows (each account's heading, its opening
// balance, its lines, its closing balance) cut into the stretch the screen draws. The report's
// outline (each account's balances and number of lines) is read once for each request and state
// of the books and kept; a stretch reads the lines of the accounts it shows alone, each kept for
// the stretches after (near the top of an account, only the lines it shows and those above them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/reports/general_ledger.h"
#include "services/reports/report_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::report_service {

using models::RowWindow;
using models::GeneralLedgerRow;
using models::GeneralLedgerWindow;

inline constexpr std::int64_t kMostLedgerRows = 1000;

// The stretch of the report's rows (a print or an export of the screen asks them a window at a
// time). Refuses a negative offset and a limit outside 1 to 1000.
Result<GeneralLedgerWindow> general_ledger_window(db::Database& db, std::string_view start,
                                                  std::string_view end,
                                                  std::optional<std::int64_t> account_id,
                                                  bool collapse_reversals, const RowWindow& window);

}  // namespace velquorn::report_service
