/*
 * Stores and reads state withholding tables and their bracket lists, with every table write
 * passing through a validation step first. An upsert looks the row up by state and year, then
 * hands over to the insert or the update, and both take their columns from one shared value list
 * so that they cannot drift apart. Brackets are rows of their own, tied to a table only by its id
 * and replaced as a whole list. Storing a table does not touch its brackets, so a caller that
 * changes both makes the two calls inside one transaction, table first, because the brackets need
 * its id.
 */
#include "services/payroll/state_tax_service.h"

#include <string>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::state_tax_service {

namespace {

// Hands `run` the fifteen written columns, in the order of both the insert and the update.
template <class Run>
auto with_table_values(const StateTaxTable& t, Run run) {
  // A value's place in this call is its parameter number: the state code is ?1 and the additional
  // allowance value is ?15. A new column therefore needs the same place here and in both
  // statements, and the update's id moves on from ?16. Upper-casing here is what lets the lookups,
  // which upper-case their argument, find the row again.
  return run(ascii::to_upper(t.state_code), t.tax_year, models::as_str(t.tax_type), t.flat_rate,
             t.standard_deduction_single, t.standard_deduction_married,
             t.standard_deduction_married_separately, t.standard_deduction_head_of_household,
             t.allowance_value, t.additional_exemption, t.minimum_withholding_threshold,
             t.supplemental_rate, t.notes, t.is_active, t.additional_allowance_value);
}

// The choice also fixes how many values the caller must bind: none for All, the state and then the
// year for StateAndYear, the state alone for Active.
enum class Pick { All, StateAndYear, Active };

// The table select with one of three fixed tails, each text built once.
const std::string& select_tables(Pick pick) {
  // The first call builds all three texts, whichever is asked for. Being static, they outlive the
  // call, so returning a reference is sound.
  static const std::string kAll = fmt::format(
      "SELECT {} FROM state_tax_tables ORDER BY state_code ASC, tax_year DESC",
      models::kStateTaxTableColumns);
  static const std::string kOne = fmt::format(
      "SELECT {} FROM state_tax_tables WHERE state_code = ?1 AND tax_year = ?2",
      models::kStateTaxTableColumns);
  // With active rows for 2024 and 2025 and an inactive one for 2026, the filter drops 2026, and
  // the descending order with LIMIT 1 picks 2025.
  static const std::string kActive = fmt::format(
      "SELECT {} FROM state_tax_tables WHERE state_code = ?1 AND is_active = 1 "
      "ORDER BY tax_year DESC LIMIT 1",
      models::kStateTaxTableColumns);
  // There is no default case, so a compiler can warn when a new Pick value has no text. All leaves
  // the switch for the return below, which gives every path a result.
  switch (pick) {
    case Pick::StateAndYear: return kOne;
    case Pick::Active: return kActive;
    case Pick::All: break;
  }
  return kAll;
}

}  // namespace

Result<std::vector<StateTaxTable>> query_state_tax_tables(db::Database& db) {
  // The lock is held by this local until the return value has been built, so the rows are read
  // under it. The other functions here that take it work alike.
  auto c = db.lock();
  return db::query_all(c, select_tables(Pick::All), models::map_row<models::StateTaxTable>);
}

// Two outcomes must be kept apart: an error means the lookup failed, while an empty optional means
// there is no such row. The upsert inserts only on the second.
Result<std::optional<StateTaxTable>> load_state_tax_table(db::Database& db,
                                                          std::string_view state_code,
                                                          std::int32_t tax_year) {
  auto c = db.lock();
  return db::query_one(c, select_tables(Pick::StateAndYear), models::map_row<models::StateTaxTable>,
                       ascii::to_upper(state_code), tax_year);
}

Result<std::optional<StateTaxTable>> load_active_state_tax_table(db::Database& db,
                                                                 std::string_view state_code) {
  auto c = db.lock();
  return db::query_one(c, select_tables(Pick::Active), models::map_row<models::StateTaxTable>,
                       ascii::to_upper(state_code));
}

Result<std::vector<StateTaxBracket>> load_state_tax_brackets(db::Database& db,
                                                             std::int64_t table_id) {
  static const std::string kSelect = fmt::format(
      "SELECT {} FROM state_tax_brackets WHERE state_tax_table_id = ?1 "
      "ORDER BY filing_status, bracket_order",
      models::kStateTaxBracketColumns);
  auto c = db.lock();
  return db::query_all(c, kSelect, models::map_row<models::StateTaxBracket>, table_id);
}

// The two rates are optional and are checked only when set, and the first refusal ends the check.
// Whether a flat-rate table has its rate at all is not asked here; the import's save step settles
// that before it calls the upsert.
Status validate_state_tax_table(const StateTaxTable& t) {
  if (t.flat_rate)
    if (auto r = money::check_rate(*t.flat_rate, "Flat rate"); !r) return r;
  if (t.supplemental_rate)
    if (auto r = money::check_rate(*t.supplemental_rate, "Supplemental rate"); !r) return r;
  // Each amount travels with the label a refusal will show. An amount column added to the table
  // needs its pair here, or it is written unchecked.
  return money::check_all(
      {{t.standard_deduction_single, "Standard deduction (single)"},
       {t.standard_deduction_married, "Standard deduction (married)"},
       {t.standard_deduction_married_separately, "Standard deduction (married filing separately)"},
       {t.standard_deduction_head_of_household, "Standard deduction (head of household)"},
       {t.allowance_value, "Allowance value"},
       {t.additional_exemption, "Additional exemption"},
       {t.additional_allowance_value, "Additional allowance value"},
       {t.minimum_withholding_threshold, "Minimum withholding threshold"}});
}

// Counts from 1, so a bad rate in the second element is reported as "Bracket 2 rate". An empty
// list passes, which lets the replacement below clear a table's brackets.
Status validate_state_tax_brackets(std::span<const StateTaxBracket> brackets) {
  int n = 0;
  for (const auto& b : brackets) {
    ++n;
    if (auto r = money::check_rate(b.rate, fmt::format("Bracket {} rate", n)); !r) return r;
    if (auto r = money::check_all({{b.threshold, fmt::format("Bracket {} threshold", n)},
                                   {b.base_tax, fmt::format("Bracket {} base tax", n)}});
        !r)
      return r;
  }
  return {};
}

// Validation comes before the lock, so a refused record never reaches the database. No search is
// made for a row of the same state and year; the upsert does that beforehand.
Result<std::int64_t> insert_state_tax_table(db::Database& db, const StateTaxTable& table) {
  if (auto r = validate_state_tax_table(table); !r) return fail(r.error());
  auto c = db.lock();
  // The pack keeps the order of with_table_values, so it expands to ?1 through ?15. The
  // upper-cased code is a temporary that lives until this callback returns, so the references must
  // not be kept beyond it.
  return with_table_values(table, [&](const auto&... values) {
    return db::insert(
        c,
        "INSERT INTO state_tax_tables (state_code, tax_year, tax_type, flat_rate, "
        "standard_deduction_single, standard_deduction_married, "
        "standard_deduction_married_separately, standard_deduction_head_of_household, "
        "allowance_value, additional_exemption, minimum_withholding_threshold, supplemental_rate, "
        "notes, is_active, additional_allowance_value) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        values...);
  });
}

// The id is bound after the fifteen shared values, as ?16. State and year are among the columns
// rewritten, so this can also move a row to another state or year.
Status modify_state_tax_table(db::Database& db, const StateTaxTable& table) {
  if (auto r = validate_state_tax_table(table); !r) return r;
  auto c = db.lock();
  return with_table_values(table, [&](const auto&... values) {
    return db::execute(
        c,
        "UPDATE state_tax_tables SET state_code = ?1, tax_year = ?2, tax_type = ?3, "
        "flat_rate = ?4, standard_deduction_single = ?5, standard_deduction_married = ?6, "
        "standard_deduction_married_separately = ?7, standard_deduction_head_of_household = ?8, "
        "allowance_value = ?9, additional_exemption = ?10, minimum_withholding_threshold = ?11, "
        "supplemental_rate = ?12, notes = ?13, is_active = ?14, additional_allowance_value = ?15, "
        "updated_at = datetime('now') WHERE id = ?16",
        values..., table.id);
  });
}

// Saving "tx" for 2026 when the TX row of 2026 has id 7 rewrites row 7 and answers 7. An id
// already in the incoming record plays no part on either path.
Result<std::int64_t> upsert_state_tax_table(db::Database& db, const StateTaxTable& table) {
  auto found = load_state_tax_table(db, table.state_code, table.tax_year);
  if (!found) return fail(found.error());
  // The outer value is the Result, already known to be good, and the inner one is the optional
  // row.
  if (!*found) return insert_state_tax_table(db, table);
  // The record is copied because the caller's is const and the update finds its row by the
  // record's own id.
  StateTaxTable rewrite = table;
  rewrite.id = (*found)->id;
  if (auto r = modify_state_tax_table(db, rewrite); !r) return fail(r.error());
  return *rewrite.id;
}

Status remove_state_tax_table(db::Database& db, std::int64_t table_id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM state_tax_tables WHERE id = ?1", table_id);
}

Status replace_state_tax_brackets(db::Database& db, std::int64_t table_id,
                                  std::span<const StateTaxBracket> brackets) {
  // The whole list is checked before the transaction opens, so a bad figure is refused before
  // anything is deleted. The import's save step calls this from inside its own transaction, so the
  // one opened here is then nested.
  if (auto r = validate_state_tax_brackets(brackets); !r) return r;
  // One transaction, so a list that fails part-way leaves the table with its old brackets
  // rather than with some of each.
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    {
      // The old rows go first, since the delete matches on the table id alone and would also take
      // brackets inserted before it.
      if (auto r = db::execute(c, "DELETE FROM state_tax_brackets WHERE state_tax_table_id = ?1",
                               table_id);
          !r)
        return r;
    }
    for (const auto& b : brackets) {
      // The stored order is each bracket's own bracket_order, not its position in the list, and
      // the loaders sort by that column, so the caller must number the brackets.
      if (auto r = db::execute(
              c,
              "INSERT INTO state_tax_brackets (state_tax_table_id, filing_status, threshold, rate, "
              "base_tax, bracket_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
              table_id, b.filing_status, b.threshold, b.rate, b.base_tax, b.bracket_order);
          !r)
        return r;
    }
    return {};
  });
}

Result<std::vector<std::string>> query_states_with_tax_tables(db::Database& db) {
  auto c = db.lock();
  // A state has a row for each year it is kept for, so TX in 2025 and 2026 would appear twice
  // without DISTINCT.
  return db::query_all(c, "SELECT DISTINCT state_code FROM state_tax_tables ORDER BY state_code",
                       [](const db::Statement& s) -> Result<std::string> {
                         return models::rows::text(s, "state_code");
                       });
}

Result<std::vector<std::int32_t>> query_tax_years_for_state(db::Database& db,
                                                            std::string_view state_code) {
  auto c = db.lock();
  return db::query_all(c,
                       "SELECT DISTINCT tax_year FROM state_tax_tables WHERE state_code = ?1 "
                       "ORDER BY tax_year DESC",
                       [](const db::Statement& s) -> Result<std::int32_t> {
                         return models::rows::int32(s, "tax_year");
                       },
                       ascii::to_upper(state_code));
}

Result<std::vector<StateTaxBracket>> load_state_tax_brackets_by_status(
    db::Database& db, std::int64_t table_id, std::string_view filing_status) {
  // The filter leaves a single filing status, so the order column alone is enough to sort by.
  static const std::string kSelect = fmt::format(
      "SELECT {} FROM state_tax_brackets WHERE state_tax_table_id = ?1 AND filing_status = ?2 "
      "ORDER BY bracket_order",
      models::kStateTaxBracketColumns);
  auto c = db.lock();
  return db::query_all(c, kSelect, models::map_row<models::StateTaxBracket>, table_id,
                       filing_status);
}

}  // namespace velquorn::state_tax_service
