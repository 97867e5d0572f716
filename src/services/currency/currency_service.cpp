/*
 * Keeps currencies and dated exchange rates in the database and answers which rate applies between
 * two codes on a day. The functions that touch the tables directly take the connection lock
 * themselves, and the create, update and delete functions pass them as callbacks to audit_service,
 * together with the audit text. Codes are upper-cased on their way into the tables, while audit
 * texts keep them as sent. A rate is tested on writing and again on look-up, by the same rule in
 * C++ and in SQL, so the two forms must change together.
 */
#include "services/currency/currency_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "common/text_case.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "db/execute.h"
#include "models/record_io.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/company/validation_service.h"
#include "services/security/audit_service.h"

namespace velquorn::currency_service {

namespace {

// The latest usable rate of the ordered pair effective on or before the date, if there is one;
// the pair's unique index (from, to, date) reads it backwards from the date. is_usable_rate in
// SQL: above zero, below infinity both ways (9e999 reads as infinity; a text or blob compares
// above every number, so it fails the second test). A rate that cannot be read is a failure, not
// a missing rate.
Result<std::optional<ExchangeRate>> latest_rate(db::Connection& c, std::string_view from,
                                                std::string_view to, std::string_view date) {
  // Filtering comes before LIMIT 1, so an unusable newest row gives way to an older usable one
  // instead of hiding it.
  return db::query_one(
      c,
      "SELECT id, from_currency_code, to_currency_code, rate, effective_date, source, created_at "
      "FROM exchange_rates WHERE from_currency_code = ?1 AND to_currency_code = ?2 "
      "AND effective_date <= ?3 AND rate > 0 AND rate < 9e999 AND 1.0 / rate < 9e999 "
      "ORDER BY effective_date DESC LIMIT 1",
      models::map_row<ExchangeRate>, from, to, date);
}

}  // namespace

Result<ExchangeRate> find_exchange_rate_for_date(db::Database& db, std::string_view from,
                                                 std::string_view to, std::string_view date) {
  // One hold of the lock spans both look-ups, so the direct and the reversed rate are read from
  // the same state of the table.
  auto c = db.lock();
  if (from == to) {
    // No row stands behind this answer, so id and created_at are left as the type sets them.
    ExchangeRate r;
    r.from_currency_code = std::string(from);
    r.to_currency_code = std::string(to);
    r.rate = 1.0;
    r.effective_date = std::string(date);
    r.source = "identity";
    return r;
  }
  auto direct = latest_rate(c, from, to, date);
  // A failed read ends the search with its own error. Going on to the reversed pair could answer
  // an inverse although a direct rate is stored.
  if (!direct) return fail(direct.error());
  // A direct rate wins whatever its age: with a direct rate from January and a reversed one from
  // June, a July date gets January's.
  if (*direct) return std::move(**direct);
  auto stored_reverse = latest_rate(c, to, from, date);
  if (!stored_reverse) return fail(stored_reverse.error());
  if (auto& reverse = *stored_reverse) {
    // With EUR to USD stored at 1.25 and USD to EUR asked for, the rate is 1 / 1.25 = 0.8. The id
    // and date are those of the stored row, so loading that id gives the codes the other way round
    // and 1.25. The division cannot reach infinity, because latest_rate has already tested the
    // inverse.
    ExchangeRate r;
    r.id = reverse->id;
    r.from_currency_code = std::string(from);
    r.to_currency_code = std::string(to);
    r.rate = 1.0 / reverse->rate;
    r.effective_date = std::move(reverse->effective_date);
    r.source = "inverse:" + reverse->source;
    r.created_at = std::move(reverse->created_at);
    return r;
  }
  return fail(AppError::not_found(fmt::format("No exchange rate found for {} to {} on or before {}",
                                              unicode::echoed(from), unicode::echoed(to), unicode::echoed(date))));
}

std::string get_home_currency_code(db::Database& db) {
  auto settings = company_settings_service::load_company_settings(db);
  // A blank code would make every document look foreign to the company's own currency.
  if (!settings || validation_service::trim_white_space(settings->currency_code).empty())
    return "USD";
  // The code goes back as stored; is_home_currency evens out the letter case when it compares.
  return std::move(settings->currency_code);
}

bool is_home_currency(std::string_view code, std::string_view home) {
  // A document without a code counts as home whatever the home code is, so this test has to come
  // before the comparison.
  if (unicode::trim_white_space(code).empty()) return true;
  // Folds A to Z and leaves other bytes alone, so the result does not depend on the locale. The
  // comparison covers the full length of both: usd matches USD, us does not.
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  return std::ranges::equal(code, home, [&](char a, char b) { return lower(a) == lower(b); });
}

// The inverse must be finite too, so that a rate usable one way is usable the other: a rate
// below about 5.6e-309 inverts to infinity.
bool is_usable_rate(double rate) noexcept {
  // The tests run left to right: NaN and the infinities stop at the first, zero and negatives at
  // the second, so zero is never divided by. 1e-310 passes both and fails the third, as its
  // inverse is beyond the range of a double.
  return std::isfinite(rate) && rate > 0 && std::isfinite(1.0 / rate);
}

// Hands the rate back unchanged, so a caller can check and use it in one step; the label tells the
// user which document was refused.
Result<double> require_usable_exchange_rate(double rate, std::string_view label) {
  if (is_usable_rate(rate)) return rate;
  return fail(AppError::validation(
      fmt::format("{} has no usable exchange rate ({}), so it cannot be posted.", label,
                  unicode::plain_number(rate))));
}

// --- currencies --------------------------------------------------------------------------------

namespace {

// Gives compact JSON such as {"code":"EUR","name":"Euro"}. The replace handler swaps invalid UTF-8
// for a replacement character; the default handler would throw and take the whole change down with
// it.
std::string currency_audit_text(std::string_view code, std::string_view name) {
  json j = json::object();
  j["code"] = code;
  j["name"] = name;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Keys in alphabetical order; a rate that is not a finite number is written as null.
std::string rate_audit_text(std::string_view from, double rate, std::string_view to) {
  json j = json::object();
  j["from_currency_code"] = from;
  // The audit text is built before the writer checks the rate, so infinity and NaN do arrive here.
  if (std::isfinite(rate)) j["rate"] = rate;
  else j["rate"] = nullptr;
  j["to_currency_code"] = to;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Names the pair without its rate, unlike rate_audit_text; deletions use this form.
std::string rate_delete_audit_text(std::string_view from, std::string_view to) {
  json j = json::object();
  j["from_currency_code"] = from;
  j["to_currency_code"] = to;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Ends in a space so that a WHERE clause can be appended directly. The column list has to keep
// supplying what map_row reads for Currency.
constexpr std::string_view kCurrencyColumns =
    "SELECT id, code, name, symbol, decimal_places, is_active, created_at FROM currencies ";

// Describes the row as it stands, so it must run before the change. A row that is missing or
// cannot be read gives an empty text, not an absent one, and so does not stop the change by
// itself.
std::optional<std::string> stored_currency_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_currency(db, id);
  if (!stored) return std::string();
  return currency_audit_text(stored->code, stored->name);
}

}  // namespace

Result<std::vector<CurrencyListRow>> query_currencies(db::Database& db, const CurrencyFilter& f) {
  // WHERE 1=1 gives each optional filter something to follow with AND, whichever of them are set.
  db::ParamQuery q{
      "SELECT id, code, name, symbol, decimal_places, is_active FROM currencies WHERE 1=1", {}};
  // Left unset, the filter lists active and inactive currencies together.
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  if (f.search) {
    if (auto added = db::add_search(q, " AND (code LIKE ? OR name LIKE ?)", *f.search); !added)
      return fail(std::move(added.error()));
  }
  q.sql += " ORDER BY code";
  // Taken once the query is complete, so a refused search never waits for the lock.
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<CurrencyListRow>);
}

Result<Currency> load_currency(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c, std::string(kCurrencyColumns) + "WHERE id = ?1", models::map_row<Currency>, id);
  // A failed read and a missing row are merged here, so callers cannot tell a database fault from
  // an unknown id.
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Currency {} not found", id)));
  return std::move(**row);
}

Result<Currency> load_currency_by_code(db::Database& db, std::string_view code) {
  auto c = db.lock();
  auto row = db::query_one(c, std::string(kCurrencyColumns) + "WHERE code = ?1", models::map_row<Currency>, code);
  if (!row || !*row)
    return fail(AppError::not_found(fmt::format("Currency {} not found", unicode::echoed(code))));
  return std::move(**row);
}

Result<std::int64_t> insert_currency(db::Database& db, const Currency& cur) {
  auto c = db.lock();
  // The id and created_at of the argument are not written. Upper-casing works on a copy, so the
  // caller's currency keeps its own spelling.
  return db::insert(c,
                    "INSERT INTO currencies (code, name, symbol, decimal_places, is_active) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)",
                    unicode::full_upper(std::string_view(cur.code)), cur.name, cur.symbol,
                    cur.decimal_places, std::int64_t{cur.is_active ? 1 : 0});
}

Status update_currency_row(db::Database& db, const Currency& cur) {
  // The id is dereferenced below, which needs this test first.
  if (!cur.id) return fail(AppError::validation("Currency ID required"));
  auto c = db.lock();
  // All five columns are overwritten from the argument, so the caller must pass a complete
  // currency and not just the changed fields.
  return db::execute(c,
                     "UPDATE currencies SET code = ?1, name = ?2, symbol = ?3, "
                     "decimal_places = ?4, is_active = ?5 WHERE id = ?6",
                     unicode::full_upper(std::string_view(cur.code)), cur.name, cur.symbol,
                     cur.decimal_places, std::int64_t{cur.is_active ? 1 : 0}, *cur.id);
}

Status delete_unused_currency(db::Database& db, std::int64_t id) {
  // One hold of the lock from the count to the delete: nothing can come to name the code between.
  auto c = db.lock();
  // Documents and parties refer to a currency by code, so each branch first turns the id into its
  // code. Two invoices and one customer naming it count as 3, and the delete is refused. For an
  // unknown id the inner SELECT is NULL, which equals nothing: the count is 0 and the DELETE
  // removes no row.
  auto uses = db::query_int64(
      c,
      "SELECT COUNT(*) FROM ("
      "SELECT 1 FROM invoices WHERE currency_code = (SELECT code FROM currencies WHERE id = ?1) "
      "UNION ALL SELECT 1 FROM bills WHERE currency_code = (SELECT code FROM currencies WHERE id = ?1) "
      "UNION ALL SELECT 1 FROM customers "
      "WHERE default_currency_code = (SELECT code FROM currencies WHERE id = ?1) "
      "UNION ALL SELECT 1 FROM vendors "
      "WHERE default_currency_code = (SELECT code FROM currencies WHERE id = ?1))",
      id);
  // A count that could not be taken stops the delete; it is not read as zero uses.
  if (!uses) return fail(uses.error());
  if (uses->value_or(0) > 0)
    return fail(AppError::validation("Cannot delete currency that is in use. Deactivate it instead."));
  return db::execute(c, "DELETE FROM currencies WHERE id = ?1", id);
}

// The stored row is read back by its new id, so a currency sent as eur is logged as eur and
// answered as EUR.
Result<Currency> create_currency(db::Database& db, const Currency& currency) {
  // The code as the page sent it: the entry records what was asked for.
  return audit_service::create_audited(
      db, "currencies", [&] { return insert_currency(db, currency); },
      [&](std::int64_t id) { return load_currency(db, id); },
      currency_audit_text(currency.code, currency.name));
}

Result<Currency> update_currency(db::Database& db, const Currency& currency) {
  // Tested here as well as in update_currency_row, because the id is needed before the audited
  // change begins and the error here is plain text, not a Validation error.
  if (!currency.id) return fail(AppError::other("Currency ID required"));
  const std::int64_t id = *currency.id;
  return audit_service::update_audited(
      db, "currencies", id, [&] { return stored_currency_audit_text(db, id); },
      [&]() -> Status {
        // An id that no currency has is refused before its audit entry is written.
        if (auto stored = load_currency(db, id); !stored) return fail(std::move(stored.error()));
        // An UPDATE that matches no row is not an error, so without the load above an unknown id
        // would pass for a successful change.
        return update_currency_row(db, currency);
      },
      [&](std::int64_t) { return load_currency(db, id); },
      currency_audit_text(currency.code, currency.name));
}

// The use count runs inside the delete callback, so a currency in use comes back as that
// callback's error.
Status delete_currency(db::Database& db, std::int64_t id) {
  return audit_service::delete_audited(
      db, "currencies", id, [&] { return stored_currency_audit_text(db, id); },
      [&] { return delete_unused_currency(db, id); });
}

// --- exchange rates ----------------------------------------------------------------------------

namespace {

// Both rate writers call this before taking the lock. Zero, negatives, NaN and infinity are
// refused, and so is a number above zero that is too small to invert, such as 1e-310.
Status check_rate_to_store(double rate) {
  if (is_usable_rate(rate)) return {};
  return fail(AppError::validation(fmt::format(
      "The exchange rate must be a number above zero (got {}).", unicode::plain_number(rate))));
}

// The rate counterpart of stored_currency_audit_text, with the same empty text for a row that
// cannot be loaded.
std::optional<std::string> stored_rate_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_exchange_rate(db, id);
  if (!stored) return std::string();
  return rate_audit_text(stored->from_currency_code, stored->rate, stored->to_currency_code);
}

// Leaves the rate out, so a deletion entry shows which pair went but not its value.
std::optional<std::string> stored_rate_delete_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_exchange_rate(db, id);
  if (!stored) return std::string();
  return rate_delete_audit_text(stored->from_currency_code, stored->to_currency_code);
}

}  // namespace

Result<CurrencyConversion> convert_currency_amount(db::Database& db, std::string_view from,
                                                   std::string_view to, double amount,
                                                   std::string_view date) {
  auto rate = find_exchange_rate_for_date(db, from, to, date);
  if (!rate) return fail(std::move(rate.error()));
  // 200 at a rate of 1.25 gives 250. The product is not rounded to the currency's decimal_places,
  // and the date answered is the rate's own, which may be earlier than the one asked for.
  return CurrencyConversion{std::string(from), std::string(to), amount, amount * rate->rate,
                            rate->rate, std::move(rate->effective_date)};
}

// Has no test of the rate, unlike latest_rate, so a stored row that look-ups pass over can still
// be loaded by its id.
Result<ExchangeRate> load_exchange_rate(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT id, from_currency_code, to_currency_code, rate, effective_date, source, created_at "
      "FROM exchange_rates WHERE id = ?1",
      models::map_row<ExchangeRate>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Exchange rate {} not found", id)));
  return std::move(**row);
}

Result<std::vector<ExchangeRateListRow>> query_exchange_rates(db::Database& db,
                                                              const ExchangeRateFilter& f) {
  db::ParamQuery q{
      "SELECT id, from_currency_code, to_currency_code, rate, effective_date, source "
      "FROM exchange_rates WHERE 1=1",
      {}};
  // The pair is matched in one direction: asking for EUR to USD does not list rates stored as USD
  // to EUR.
  if (f.from_currency_code) q.add(" AND from_currency_code = ?", *f.from_currency_code);
  if (f.to_currency_code) q.add(" AND to_currency_code = ?", *f.to_currency_code);
  // Both ends are included, so equal dates list a single day.
  if (f.date_from) q.add(" AND effective_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND effective_date <= ?", *f.date_to);
  q.sql += " ORDER BY effective_date DESC, from_currency_code, to_currency_code";
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<ExchangeRateListRow>);
}

Result<std::int64_t> upsert_exchange_rate(db::Database& db, const ExchangeRate& r) {
  // Comes before the write, so a bad rate cannot push out the good one stored for that pair and
  // day.
  if (auto ok = check_rate_to_store(r.rate); !ok) return fail(ok.error());
  auto c = db.lock();
  // REPLACE deletes the row that clashes on pair and date and then inserts, so id and created_at,
  // which are not listed, are set anew and not carried over. An id kept from before the save no
  // longer finds the rate.
  return db::insert(c,
                    "INSERT OR REPLACE INTO exchange_rates "
                    "(from_currency_code, to_currency_code, rate, effective_date, source) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)",
                    unicode::full_upper(std::string_view(r.from_currency_code)),
                    unicode::full_upper(std::string_view(r.to_currency_code)), r.rate,
                    r.effective_date, r.source);
}

Status update_exchange_rate_row(db::Database& db, const ExchangeRate& r) {
  if (!r.id) return fail(AppError::validation("Exchange rate ID required"));
  if (auto ok = check_rate_to_store(r.rate); !ok) return ok;
  auto c = db.lock();
  // A plain UPDATE keeps the row's id and does not replace another row: moving a rate to a pair
  // and day that are already taken fails on the unique index.
  return db::execute(c,
                     "UPDATE exchange_rates SET from_currency_code = ?1, to_currency_code = ?2, "
                     "rate = ?3, effective_date = ?4, source = ?5 WHERE id = ?6",
                     unicode::full_upper(std::string_view(r.from_currency_code)),
                     unicode::full_upper(std::string_view(r.to_currency_code)), r.rate,
                     r.effective_date, r.source, *r.id);
}

// Nothing is checked for use first, unlike with currencies.
Status delete_exchange_rate_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM exchange_rates WHERE id = ?1", id);
}

// Saving over an existing pair and day also comes through here, so a replacement is logged as a
// creation.
Result<ExchangeRate> create_exchange_rate(db::Database& db, const ExchangeRate& rate) {
  // The codes as the page sent them: the entry records what was asked for.
  return audit_service::create_audited(
      db, "exchange_rates", [&] { return upsert_exchange_rate(db, rate); },
      [&](std::int64_t id) { return load_exchange_rate(db, id); },
      rate_audit_text(rate.from_currency_code, rate.rate, rate.to_currency_code));
}

Result<ExchangeRate> update_exchange_rate(db::Database& db, const ExchangeRate& rate) {
  // Must precede the dereference on the next line; the callbacks below all work with that copy of
  // the id.
  if (!rate.id) return fail(AppError::other("Exchange rate ID required"));
  const std::int64_t id = *rate.id;
  return audit_service::update_audited(
      db, "exchange_rates", id, [&] { return stored_rate_audit_text(db, id); },
      [&]() -> Status {
        // An id that no rate has is refused before its audit entry is written.
        if (auto stored = load_exchange_rate(db, id); !stored) return fail(std::move(stored.error()));
        // Writes every field of the rate, codes and date included, after the load above has shown
        // that the row exists.
        return update_exchange_rate_row(db, rate);
      },
      [&](std::int64_t) { return load_exchange_rate(db, id); },
      rate_audit_text(rate.from_currency_code, rate.rate, rate.to_currency_code));
}

Status delete_exchange_rate(db::Database& db, std::int64_t id) {
  // The old text is read through a callback, separate from the one that deletes, because the pair
  // can no longer be looked up once its row is gone.
  return audit_service::delete_audited(
      db, "exchange_rates", id, [&] { return stored_rate_delete_audit_text(db, id); },
      [&] { return delete_exchange_rate_row(db, id); });
}

}  // namespace velquorn::currency_service

