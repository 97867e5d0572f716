#pragma once
// The general ledger as a screen shows it: one list of rows (each account's heading, its opening
// balance, its lines, its closing balance) cut into the stretch the screen draws. The report's
// outline (each account's balances and number of lines) is read once for each request and state
// of the books and kept; a stretch reads the lines of the accounts it shows alone, each once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "services/reports/report_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::report_service {

// Which stretch of rows a screen asks for.
struct RowWindow {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};
// Both keys optional (0 and 100).
Status read_input(const json& j, RowWindow& out);
void from_json(const json& j, RowWindow& out);

// One row of the screen: "account" (the heading), "opening", "entry" or "closing".
struct GeneralLedgerRow {
  std::string kind;
  std::string account_number;
  std::string account_name;
  std::optional<GeneralLedgerEntry> entry;  // an "entry" row's line
  std::optional<double> balance;            // an "opening" or "closing" row's balance
};
void to_json(json& j, const GeneralLedgerRow& r);

struct GeneralLedgerWindow {
  std::string start_date;
  std::string end_date;
  std::int64_t total_rows = 0;
  std::int64_t offset = 0;
  std::vector<GeneralLedgerRow> rows;
};
void to_json(json& j, const GeneralLedgerWindow& w);

inline constexpr std::int64_t kMostLedgerRows = 1000;

// The stretch of the report's rows (a print or an export of the screen asks them a window at a
// time). Refuses a negative offset and a limit outside 1 to 1000.
Result<GeneralLedgerWindow> general_ledger_window(db::Database& db, std::string_view start,
                                                  std::string_view end,
                                                  std::optional<std::int64_t> account_id,
                                                  bool collapse_reversals, const RowWindow& window);

}  // namespace velquorn::report_service
