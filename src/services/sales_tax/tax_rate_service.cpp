#include "services/sales_tax/tax_rate_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_books.h"

namespace velquorn::tax_rate_service {

void to_json(json& nlohmann_json_j, const TaxRate& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, rate, description, is_default, is_active, jurisdiction_id, created_at,
              updated_at)
}

Status read_input(const json& j, TaxRate& r) {
  return models::FieldReader(j)
      .optional("id", r.id)
      .required("name", r.name)
      .required("rate", r.rate)
      .optional("description", r.description)
      .defaulted("is_default", r.is_default, false)
      .defaulted("is_active", r.is_active, true)
      .optional("jurisdiction_id", r.jurisdiction_id)
      .optional("created_at", r.created_at)
      .optional("updated_at", r.updated_at)
      .status();
}

void from_json(const json& j, TaxRate& out) { models::throw_if_failed(read_input(j, out)); }

namespace {

Result<bool> exact_flag(const db::Statement& st, std::string_view column) {
  auto v = st.get_opt_int64(column);
  if (!v) return fail(v.error());
  return *v == 1;
}

}  // namespace

Result<TaxRate> map_tax_rate_row(const db::Statement& st) {
  TaxRate r;
  auto id = st.get_int64("id");
  auto name = st.get_text("name");
  auto rate = st.get_real("rate");
  auto description = st.get_opt_text("description");
  auto is_default = exact_flag(st, "is_default");
  auto is_active = exact_flag(st, "is_active");
  auto jurisdiction = st.get_opt_int64("jurisdiction_id");
  auto created = st.get_opt_text("created_at");
  auto updated = st.get_opt_text("updated_at");
  for (const AppError* e :
       {id ? nullptr : &id.error(), name ? nullptr : &name.error(),
        rate ? nullptr : &rate.error(), description ? nullptr : &description.error(),
        is_default ? nullptr : &is_default.error(), is_active ? nullptr : &is_active.error(),
        jurisdiction ? nullptr : &jurisdiction.error(), created ? nullptr : &created.error(),
        updated ? nullptr : &updated.error()})
    if (e) return fail(*e);
  r.id = *id;
  r.name = std::move(*name);
  r.rate = *rate;
  r.description = std::move(*description);
  r.is_default = *is_default;
  r.is_active = *is_active;
  r.jurisdiction_id = *jurisdiction;
  r.created_at = std::move(*created);
  r.updated_at = std::move(*updated);
  return r;
}

Result<std::vector<TaxRate>> query_active_tax_rates(db::Database& db) {
  auto c = db.lock();
  auto st = c.prepare("SELECT * FROM tax_rates WHERE is_active = 1 ORDER BY name");
  if (!st) return fail(st.error());
  return db::read_all(*st, map_tax_rate_row);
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
  auto st = c.prepare(
      "INSERT INTO tax_rates (name, rate, description, is_default, is_active, jurisdiction_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!st) return fail(st.error());
  st->bind_all(r.name, r.rate, r.description, r.is_default, r.is_active, r.jurisdiction_id);
  if (auto done = st->run(); !done) return fail(done.error());
  return c.last_insert_rowid();
}

Status update_tax_rate_row(db::Database& db, const TaxRate& r) {
  auto c = db.lock();
  if (!r.id) return fail(AppError::validation("Tax rate ID required"));
  if (auto known = require_jurisdiction(c, r); !known) return known;
  if (auto ok = money::check_amount(r.rate, "Rate"); !ok) return ok;
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    auto before = db::query_one(c, "SELECT jurisdiction_id FROM tax_rates WHERE id = ?1",
                                [](const db::Statement& st) { return st.get_opt_int64(0); }, *r.id);
    if (!before) return fail(before.error());
    auto st = c.prepare(
        "UPDATE tax_rates SET name = ?1, rate = ?2, description = ?3, is_default = ?4, "
        "is_active = ?5, jurisdiction_id = ?6, updated_at = datetime('now') WHERE id = ?7");
    if (!st) return fail(st.error());
    st->bind_all(r.name, r.rate, r.description, r.is_default, r.is_active, r.jurisdiction_id, *r.id);
    if (auto done = st->run(); !done) return done;
    // Collected tax is written when an invoice is saved: a rate given (or moved to) a
    // jurisdiction afterwards must bring the invoices already under it onto that return.
    if (!*before || **before == r.jurisdiction_id) return {};
    return invoice_service::rebuild_sales_tax_under_rate(db, *r.id, **before, r.jurisdiction_id);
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
