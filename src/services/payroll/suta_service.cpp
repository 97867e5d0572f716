/*
 * Keeps two separate sets of unemployment tax rows: the employer's own rate and wage base, and the
 * general parameters of each state. Both are keyed by state and year, and both saves check their
 * figures before taking the lock and answer the id of the row written. They get there differently:
 * the employer's rate relies on a conflict clause in SQL, the state's parameters on an update
 * followed by an insert when no row matched. The query for missing states compares the employees'
 * states with the employer's rates only.
 */
#include "services/payroll/suta_service.h"

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"

namespace velquorn::suta_service {

Result<std::vector<EmployerSutaRate>> query_employer_suta_rates(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c,
                       "SELECT id, state_code, tax_year, rate, wage_base FROM employer_suta_rates "
                       "ORDER BY tax_year DESC, state_code",
                       models::map_row<models::EmployerSutaRate>);
}

Result<std::int64_t> upsert_employer_suta_rate(db::Database& db, const EmployerSutaRate& rate) {
  // Trimmed before it is checked, so " tx " is accepted and stored as "TX".
  const std::string code =
      ascii::to_upper(validation_service::trim_white_space(rate.state_code));
  // The size test comes first and keeps both index reads in range. Only the form is checked, after
  // upper-casing; the code is not compared with a list of states.
  const bool two_letters =
      code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
  if (!two_letters) return fail(AppError::validation(std::string(kStateRefused)));
  // Both ends are allowed: 2000 and 2100 pass, 1999 and 2101 are refused.
  if (rate.tax_year < 2000 || rate.tax_year > 2100)
    return fail(AppError::validation(std::string(kYearRefused)));
  // Written so that NaN fails each comparison and is refused too.
  if (!(rate.rate >= 0 && rate.rate <= 0.2))
    return fail(AppError::validation(std::string(kRateRefused)));
  if (!(rate.wage_base > 0)) return fail(AppError::validation(std::string(kWageBaseRefused)));
  // The test above sets only the lower bound, with zero refused; this one adds the upper limit.
  if (auto r = money::check_amount(rate.wage_base, "The wage base"); !r) return fail(r.error());

  auto c = db.lock();
  {
    // ON CONFLICT needs a unique index over exactly state_code and tax_year, or SQLite rejects the
    // statement. The word excluded stands for the values that could not be inserted, so a second
    // save for TX 2026 overwrites the rate and wage base in the existing row.
    if (auto r = db::execute(
            c,
            "INSERT INTO employer_suta_rates (state_code, tax_year, rate, wage_base) "
            "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(state_code, tax_year) DO UPDATE SET "
            "rate = excluded.rate, wage_base = excluded.wage_base, updated_at = datetime('now')",
            code, rate.tax_year, rate.rate, rate.wage_base);
        !r)
      return fail(r.error());
  }
  // The id is looked up by key because SQLite's last insert id is not set when the conflict clause
  // turns the insert into an update.
  return db::one_row(db::query_int64(
      c, "SELECT id FROM employer_suta_rates WHERE state_code = ?1 AND tax_year = ?2", code,
      rate.tax_year));
}

Status remove_employer_suta_rate(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM employer_suta_rates WHERE id = ?1", id);
}

Result<std::vector<std::string>> query_states_missing_suta_rate(db::Database& db,
                                                               std::int32_t tax_year) {
  auto c = db.lock();
  // A blank work state becomes NULL and gives way to the home state: " " with home state "ca"
  // yields CA. Someone with neither is left out, and a NULL suta_exempt counts as not exempt. A
  // rate from 2024 satisfies a query for 2026, but one from 2027 does not. The state expression
  // appears three times and must stay the same in each, or the states listed would not be the ones
  // tested.
  return db::query_all(
      c,
      "SELECT DISTINCT UPPER(COALESCE(NULLIF(TRIM(work_state), ''), NULLIF(TRIM(state), ''))) "
      "AS st FROM employees WHERE is_active = 1 AND COALESCE(suta_exempt, 0) = 0 "
      "AND UPPER(COALESCE(NULLIF(TRIM(work_state), ''), NULLIF(TRIM(state), ''))) IS NOT NULL "
      "AND NOT EXISTS (SELECT 1 FROM employer_suta_rates r WHERE r.state_code = "
      "UPPER(COALESCE(NULLIF(TRIM(work_state), ''), NULLIF(TRIM(state), ''))) "
      "AND r.tax_year <= ?1) ORDER BY st",
      [](const db::Statement& row) { return models::rows::text(row, 0); }, tax_year);
}

Result<std::vector<StateSutaTable>> query_state_suta_tables(db::Database& db) {
  static const std::string kSelect = fmt::format(
      "SELECT {} FROM state_suta_tables ORDER BY state_code, tax_year DESC",
      models::kStateSutaTableColumns);
  auto c = db.lock();
  return db::query_all(c, kSelect, models::map_row<models::StateSutaTable>);
}

Result<std::optional<StateSutaTable>> load_active_state_suta(db::Database& db,
                                                             std::string_view state_code) {
  // The year is not limited, so with active rows for 2026 and 2027 the 2027 row is chosen even
  // during 2026.
  static const std::string kSelect = fmt::format(
      "SELECT {} FROM state_suta_tables WHERE state_code = ?1 AND is_active = 1 "
      "ORDER BY tax_year DESC LIMIT 1",
      models::kStateSutaTableColumns);
  auto c = db.lock();
  return db::query_one(c, kSelect, models::map_row<models::StateSutaTable>,
                       ascii::to_upper(state_code));
}

Result<std::int64_t> save_state_suta_table(db::Database& db, const StateSutaTable& t) {
  if (auto r = money::check_amount(t.wage_base, "The wage base"); !r) return fail(r.error());
  // Passing check_rate makes check_all test these three as rates; without that argument, as in the
  // state tax tables, it tests amounts.
  if (auto r = money::check_all({{t.min_rate, "The lowest rate"},
                                  {t.max_rate, "The highest rate"},
                                  {t.new_employer_rate, "The new-employer rate"}},
                                 money::check_rate);
      !r)
    return fail(r.error());
  const std::string code = ascii::to_upper(t.state_code);
  // One hold of the lock across the update and the lookup or insert, so no other writer comes
  // between them.
  auto c = db.lock();
  {
    // The code is bound as ?8 and the year as ?9 here, but they come first in the insert below, so
    // the two value lists cannot be swapped.
    if (auto r = db::execute(
            c,
            "UPDATE state_suta_tables SET wage_base = ?1, min_rate = ?2, max_rate = ?3, "
            "new_employer_rate = ?4, schedule = ?5, notes = ?6, is_active = ?7, "
            "updated_at = datetime('now') WHERE state_code = ?8 AND tax_year = ?9",
            t.wage_base, t.min_rate, t.max_rate, t.new_employer_rate, t.schedule, t.notes,
            t.is_active, code, t.tax_year);
        !r)
      return fail(r.error());
  }
  // This must directly follow the update, since another write on the connection would replace the
  // count. SQLite counts matched rows even when the new values equal the old, so saving the same
  // figures again does not fall through to the insert.
  if (c.changes() > 0)
    return db::one_row(db::query_int64(
        c, "SELECT id FROM state_suta_tables WHERE state_code = ?1 AND tax_year = ?2", code,
        t.tax_year));
  return db::insert(c,
                    "INSERT INTO state_suta_tables (state_code, tax_year, wage_base, min_rate, "
                    "max_rate, new_employer_rate, schedule, notes, is_active) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                    code, t.tax_year, t.wage_base, t.min_rate, t.max_rate, t.new_employer_rate,
                    t.schedule, t.notes, t.is_active);
}

}  // namespace velquorn::suta_service
