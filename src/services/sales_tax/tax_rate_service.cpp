#include "services/sales_tax/tax_rate_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/execute.h"
#include "models/record_io.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_books.h"
#include "services/security/audit_service.h"

namespace velquorn::tax_rate_service {

Result<std::vector<TaxRate>> query_active_tax_rates(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c, "SELECT * FROM tax_rates WHERE is_active = 1 ORDER BY name",
                       models::map_row<TaxRate>);
}

namespace {

// A rate names a jurisdiction on file, or none; said here rather than by the row's foreign key.
Status require_jurisdiction(db::Connection& c, const TaxRate& r) {
  if (!r.jurisdiction_id) return {};
  auto found = db::query_int64(c, "SELECT COUNT(*) FROM tax_jurisdictions WHERE id = ?1",
                               *r.jurisdiction_id);
  if (!found) return fail(found.error());
  if (found->value_or(0) == 0)
    return fail(AppError::not_found(
        fmt::format("Tax jurisdiction {} not found", *r.jurisdiction_id)));
  return {};
}

}  // namespace

// The page keeps a rate between 0 and 100; here a rate is only kept to a number the invoice
// arithmetic can carry (the same bound as an amount), so what the page lets through stays as it
// was.
Result<std::int64_t> insert_tax_rate_row(db::Database& db, const TaxRate& r) {
  if (auto ok = money::check_amount(r.rate, "Rate"); !ok) return fail(ok.error());
  auto c = db.lock();
  if (auto known = require_jurisdiction(c, r); !known) return fail(known.error());
  return db::insert(
      c,
      "INSERT INTO tax_rates (name, rate, description, is_default, is_active, jurisdiction_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      r.name, r.rate, r.description, r.is_default, r.is_active, r.jurisdiction_id);
}

Status update_tax_rate_row(db::Database& db, const TaxRate& r) {
  auto c = db.lock();
  if (!r.id) return fail(AppError::validation("Tax rate ID required"));
  if (auto known = require_jurisdiction(c, r); !known) return known;
  if (auto ok = money::check_amount(r.rate, "Rate"); !ok) return ok;
  // A rate saved as it stands is no change to its history.
  return audit_service::write_keeping_history_of_changes(db, "tax_rates", *r.id, {}, [&] {
    return db::in_transaction(db, [&](db::Connection&) -> Status {
      auto before = db::query_one(c, "SELECT jurisdiction_id FROM tax_rates WHERE id = ?1",
                                  [](const db::Statement& st) { return st.get_opt_int64(0); }, *r.id);
      if (!before) return fail(before.error());
      if (auto done = db::execute(
              c,
              "UPDATE tax_rates SET name = ?1, rate = ?2, description = ?3, is_default = ?4, "
              "is_active = ?5, jurisdiction_id = ?6, updated_at = datetime('now') WHERE id = ?7",
              r.name, r.rate, r.description, r.is_default, r.is_active, r.jurisdiction_id, *r.id);
          !done)
        return done;
      // Collected tax is written when an invoice is saved: a rate given (or moved to) a
      // jurisdiction afterwards must bring the invoices already under it onto that return.
      if (!*before || **before == r.jurisdiction_id) return {};
      return invoice_service::rebuild_sales_tax_under_rate(db, *r.id, **before, r.jurisdiction_id);
    });
  });
}

Result<std::optional<CustomerTaxRate>> lookup_customer_tax_rate(db::Database& db,
                                                                std::int64_t customer_id) {
  auto customer = customer_service::load_customer(db, customer_id);
  if (!customer) return fail(customer.error());
  if (customer->tax_exempt || !customer->tax_rate_id) return std::optional<CustomerTaxRate>{};
  auto rates = query_active_tax_rates(db);
  if (!rates) return std::optional<CustomerTaxRate>{};
  for (const auto& r : *rates)
    if (r.id == customer->tax_rate_id) return std::optional<CustomerTaxRate>(CustomerTaxRate{*r.id, r.rate});
  return std::optional<CustomerTaxRate>{};
}

}  // namespace velquorn::tax_rate_service
