#pragma once
// State unemployment tax: the employer's rate notices, which every paycheck reads, and the
// states' general SUTA parameters, which are only kept and served.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/tax_tables.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::suta_service {

using models::EmployerSutaRate;
using models::StateSutaTable;

inline constexpr std::string_view kStateRefused = "Choose the state (two letters, e.g. TX).";
inline constexpr std::string_view kYearRefused = "Enter the year the rate notice is for.";
inline constexpr std::string_view kRateRefused =
    "Enter the rate from your state's notice, as a percentage between 0 and 20.";
inline constexpr std::string_view kWageBaseRefused =
    "Enter the state's taxable wage base for the year.";

// Latest year first, then state.
Result<std::vector<EmployerSutaRate>> query_employer_suta_rates(db::Database& db);
// Checks state, year, rate and wage base in that order (Validation with the first refusal),
// then inserts or replaces the rate of that state and year; answers the row's id.
Result<std::int64_t> upsert_employer_suta_rate(db::Database& db, const EmployerSutaRate& rate);
Status remove_employer_suta_rate(db::Database& db, std::int64_t id);
// The distinct states, upper-case and sorted, where an active, non-exempt employee works (or
// lives, without a work state) and no rate of that year or earlier is on file.
Result<std::vector<std::string>> query_states_missing_suta_rate(db::Database& db,
                                                               std::int32_t tax_year);

// By state code, then latest year first.
Result<std::vector<StateSutaTable>> query_state_suta_tables(db::Database& db);
// The state's active table with the latest year (code upper-cased, not trimmed), or none.
Result<std::optional<StateSutaTable>> load_active_state_suta(db::Database& db,
                                                             std::string_view state_code);
// Updates the row of the state (upper-cased, white space kept) and year, or inserts one; no
// value is checked. Answers the row's id.
Result<std::int64_t> save_state_suta_table(db::Database& db, const StateSutaTable& table);

}  // namespace velquorn::suta_service
