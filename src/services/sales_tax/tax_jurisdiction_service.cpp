/*
 * Reads, stores, changes and removes rows of `tax_jurisdictions`, each operation under a database
 * lock that it takes itself. The two reads share one column list and map rows by
 * `models::map_row`, so a column added for both belongs in that list. Insert and update check the
 * rate before any SQL runs. An update runs inside the audit service's history wrapper, and a
 * delete first counts the rows that depend on the jurisdiction, then unlinks the tax rates and
 * removes the row in one transaction.
 */
#include "services/sales_tax/tax_jurisdiction_service.h"

#include <cmath>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/record_io.h"
#include "services/security/audit_service.h"

namespace velquorn::tax_jurisdiction_service {

namespace {

// The list and the single read share their columns; the single read adds created_at last.
constexpr std::string_view kListColumns =
    "SELECT id, name, jurisdiction_type, state_code, tax_rate, is_active, filing_frequency, "
    "next_filing_date, rate_updated_at, COALESCE(freight_taxable, 0) AS freight_taxable";

}  // namespace

Result<models::TaxJurisdiction> load_tax_jurisdiction(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(
      c, fmt::format("{}, created_at FROM tax_jurisdictions WHERE id = ?1", kListColumns),
      models::map_row<models::TaxJurisdiction>, id);
  // The outer test catches a failed query and the inner one an empty result. Both end in the same
  // message, so a caller cannot tell a database error from an unknown id.
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Tax jurisdiction {} not found", id)));
  return std::move(**row);
}

Result<std::vector<models::TaxJurisdictionListRow>> list_tax_jurisdictions(
    db::Database& db, const models::TaxJurisdictionFilter& filter) {
  // Conditions and their values are added in step, so each `?` meets its own value. A filter with
  // is_active false and state "TX" gives "WHERE 1=1 AND is_active = ? AND state_code = ?" with 0
  // and "TX"; the constant 1=1 lets any condition start with AND. An is_active of false still
  // filters; only an unset one lists both kinds.
  db::ParamQuery q;
  q.sql = fmt::format("{} FROM tax_jurisdictions WHERE 1=1", kListColumns);
  if (filter.is_active) q.add(" AND is_active = ?", std::int64_t{*filter.is_active ? 1 : 0});
  if (filter.jurisdiction_type) q.add(" AND jurisdiction_type = ?", *filter.jurisdiction_type);
  if (filter.state_code) q.add(" AND state_code = ?", *filter.state_code);
  q.sql += " ORDER BY name ASC";
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::TaxJurisdictionListRow>);
}

Result<std::int64_t> insert_tax_jurisdiction(db::Database& db, const models::TaxJurisdiction& j) {
  if (auto r = money::check_percent(j.tax_rate, "Tax rate"); !r) return fail(r.error());
  auto c = db.lock();
  return db::insert(
      c,
      "INSERT INTO tax_jurisdictions (name, jurisdiction_type, state_code, tax_rate, is_active, "
      "filing_frequency, next_filing_date, freight_taxable, rate_updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, datetime('now'))",
      j.name, models::as_str(j.jurisdiction_type), j.state_code, j.tax_rate, j.is_active,
      models::as_str(j.filing_frequency), j.next_filing_date, j.freight_taxable);
}

Status update_tax_jurisdiction_row(db::Database& db, const models::TaxJurisdiction& j) {
  if (!j.id) return fail(AppError::validation("Jurisdiction ID required"));
  if (auto r = money::check_percent(j.tax_rate, "Tax rate"); !r) return r;
  // A jurisdiction saved as it stands is no change to its history.
  return audit_service::write_keeping_history_of_changes(db, "tax_jurisdictions", *j.id, {}, [&] {
    // Held from the read of the stored rate to the UPDATE, so no other thread can change the rate
    // between the comparison and the write.
    auto c = db.lock();
    // The time stamp records when the published rate last changed, so an edit of anything else
    // keeps it; a stored rate that cannot be read counts as changed.
    auto stored = db::query_one(
        c, "SELECT tax_rate FROM tax_jurisdictions WHERE id = ?1",
        [](const db::Statement& st) { return st.get_real(0); }, *j.id);
    // Going from 8.25 to 8.5 differs by 0.25 and counts as a change; saving 8.25 over 8.25 does
    // not. The tolerance keeps rounding noise in a double from moving the time stamp.
    const bool rate_changed = !stored || !*stored || std::fabs(**stored - j.tax_rate) > 1e-9;
    // The braces receive one of two fixed SQL texts, never input; setting `rate_updated_at` to
    // itself keeps the old time. The record's own values are all bound as parameters.
    return db::execute(
        c,
        fmt::format("UPDATE tax_jurisdictions SET name = ?1, jurisdiction_type = ?2, "
                    "state_code = ?3, tax_rate = ?4, is_active = ?5, filing_frequency = ?6, "
                    "next_filing_date = ?7, freight_taxable = ?8, rate_updated_at = {} WHERE id = ?9",
                    rate_changed ? "datetime('now')" : "rate_updated_at"),
        j.name, models::as_str(j.jurisdiction_type), j.state_code, j.tax_rate, j.is_active,
        models::as_str(j.filing_frequency), j.next_filing_date, j.freight_taxable, *j.id);
  });
}

Status delete_tax_jurisdiction_row(db::Database& db, std::int64_t id) {
  // One hold of the lock from the checks to the commit, so no filing or tax row can arrive
  // in between from another thread of the program.
  auto c = db.lock();
  auto filings = db::one_row(
      db::query_int64(c, "SELECT COUNT(*) FROM sales_tax_filings WHERE jurisdiction_id = ?1", id));
  if (!filings) return fail(filings.error());
  if (*filings > 0)
    return fail(AppError::validation(
        "Cannot delete jurisdiction with existing filings. Deactivate it instead."));
  // A count that fails stops the delete just as a positive one does, so the row is removed only
  // after both counts were read as zero.
  auto activity = db::one_row(
      db::query_int64(c, "SELECT COUNT(*) FROM sales_tax_activity WHERE jurisdiction_id = ?1", id));
  if (!activity) return fail(activity.error());
  if (*activity > 0)
    return fail(AppError::validation(
        "Cannot delete jurisdiction with collected taxes. Deactivate it instead."));
  return db::in_transaction(db, [&](db::Connection& conn) -> Status {
    // The rates are unlinked first, so none still points at the jurisdiction when its row goes.
    // Both statements bind the same id, and the first failure ends the loop and is handed to the
    // transaction.
    for (const char* sql : {"UPDATE tax_rates SET jurisdiction_id = NULL WHERE jurisdiction_id = ?1",
                            "DELETE FROM tax_jurisdictions WHERE id = ?1"})
      if (auto done = db::execute(conn, sql, id); !done) return done;
    return {};
  });
}

}  // namespace velquorn::tax_jurisdiction_service
