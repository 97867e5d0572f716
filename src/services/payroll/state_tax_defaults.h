#pragma once
// The built-in 2026 state withholding tables every new company starts with, the Maryland county
// tax that goes with them, and the smaller set the "Import Defaults" button writes again.
#include <string>
#include <vector>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::state_tax_defaults {

inline constexpr std::string_view kMarylandCountyTaxName = "MD County Income Tax (resident)";

// Writes the 51 tables of 2026 (nine without income tax, eleven flat-rate, then the thirty-one
// of graduated_tables()), their brackets and the Maryland county tax, only when the company has
// no state table at all. All in one transaction: a failure leaves the table set empty, so the
// next start seeds it again.
Status seed_default_state_tax_tables(db::Database& db);

// The thirty-one tables of graduated_tables() with their brackets, each upserted by state and
// year. Runs inside the caller's transaction when one is open.
Status seed_graduated_state_tax_tables(db::Database& db);

// Rewrites Kentucky's 2026 table and the nine no-tax tables; answers "KY 2026", "AK 2026", ...
// for those written. A table that fails is left out of the answer; the call itself never fails.
std::vector<std::string> reapply_default_state_tables(db::Database& db);

}  // namespace velquorn::state_tax_defaults
