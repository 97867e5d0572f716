#pragma once
// State withholding tables and their brackets: the lookups the payroll calculation and the
// certificate checks use, and the writers through which the table screen, the built-in tables
// and the file import store them. State codes are upper-cased by every write and lookup.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/tax_tables.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::state_tax_service {

using models::StateTaxBracket;
using models::StateTaxTable;

// Every table, by state code, then latest year first.
Result<std::vector<StateTaxTable>> query_state_tax_tables(db::Database& db);
// The table of a state and year; none when there is none.
Result<std::optional<StateTaxTable>> load_state_tax_table(db::Database& db,
                                                          std::string_view state_code,
                                                          std::int32_t tax_year);
// The state's active table with the latest year, whatever year the caller has in mind; an
// inactive table is never chosen.
Result<std::optional<StateTaxTable>> load_active_state_tax_table(db::Database& db,
                                                                 std::string_view state_code);
// By filing status (text order), then bracket order.
Result<std::vector<StateTaxBracket>> load_state_tax_brackets(db::Database& db,
                                                             std::int64_t table_id);

// Refuse (Validation) a rate outside 0 to 1 or an amount beyond what the books hold, naming the
// figure (and the bracket by its place in the list). The writers below check with these.
Status validate_state_tax_table(const StateTaxTable& table);
Status validate_state_tax_brackets(std::span<const StateTaxBracket> brackets);

// Writes the fifteen table columns; id, created_at and updated_at of the record are not used.
Result<std::int64_t> insert_state_tax_table(db::Database& db, const StateTaxTable& table);
// Rewrites the row named by the record's id and stamps updated_at; no id, or an id without a
// row, changes nothing.
Status modify_state_tax_table(db::Database& db, const StateTaxTable& table);
// Inserts, or rewrites every column of the row of the same state and year (keeping its id and
// created_at); answers the id written.
Result<std::int64_t> upsert_state_tax_table(db::Database& db, const StateTaxTable& table);
Status remove_state_tax_table(db::Database& db, std::int64_t table_id);
// Replaces the table's brackets with the list, in list order, under `table_id` whatever the
// brackets name. One transaction: when any insert fails the old list stays.
Status replace_state_tax_brackets(db::Database& db, std::int64_t table_id,
                                  std::span<const StateTaxBracket> brackets);

// The state codes that have any table (active or not), in code order.
Result<std::vector<std::string>> query_states_with_tax_tables(db::Database& db);
// The years of a state's tables (code upper-cased), latest first.
Result<std::vector<std::int32_t>> query_tax_years_for_state(db::Database& db,
                                                            std::string_view state_code);
// The table's brackets of one filing status, compared exactly (case included), by order.
Result<std::vector<StateTaxBracket>> load_state_tax_brackets_by_status(
    db::Database& db, std::int64_t table_id, std::string_view filing_status);

}  // namespace velquorn::state_tax_service
