/*
 * Finds the exchange rate between two currencies for a date, carries rates to and from JSON, and
 * tells which documents need a rate at all. The look-up tries the pair as asked, then the reversed
 * pair, whose rate it inverts; both reads go through one query and one row mapper.
 * get_home_currency_code supplies the code is_home_currency compares against, and
 * require_usable_exchange_rate turns a zero, negative or non-finite rate into a validation error.
 */
#include "services/ledger/currency_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/company/validation_service.h"

namespace velquorn::currency_service {

void to_json(json& j, const ExchangeRate& r) {
  j = json::object();
  j["id"] = r.id;
  j["from_currency_code"] = r.from_currency_code;
  j["to_currency_code"] = r.to_currency_code;
  // JSON has no way to write NaN or infinity, so such a rate becomes an explicit null.
  if (std::isfinite(r.rate)) j["rate"] = r.rate;
  else j["rate"] = nullptr;
  j["effective_date"] = r.effective_date;
  j["source"] = r.source;
  j["created_at"] = r.created_at;
}

Status read_input(const json& j, ExchangeRate& r) {
  using models::input_error;
  if (j.is_array()) {
    if (j.size() != 7)
      return input_error(fmt::format("invalid length {}, expected an array of 7 values", j.size()));
    // Puts the position in front of the message, so a bad rate reads "element 3: ...". The first
    // failure ends the reading with the earlier elements already stored in r, so r is only
    // complete when the status is good.
    auto at = [&](std::size_t i, auto& out) -> Status {
      if (auto s = models::read_input(j[i], out); !s)
        return input_error(fmt::format("element {}: {}", i, s.error().message));
      return {};
    };
    if (auto s = at(0, r.id); !s) return s;
    if (auto s = at(1, r.from_currency_code); !s) return s;
    if (auto s = at(2, r.to_currency_code); !s) return s;
    if (auto s = at(3, r.rate); !s) return s;
    if (auto s = at(4, r.effective_date); !s) return s;
    if (auto s = at(5, r.source); !s) return s;
    return at(6, r.created_at);
  }
  return models::FieldReader(j)
      .optional("id", r.id)
      .required("from_currency_code", r.from_currency_code)
      .required("to_currency_code", r.to_currency_code)
      .required("rate", r.rate)
      .required("effective_date", r.effective_date)
      .required("source", r.source)
      .optional("created_at", r.created_at)
      .status();
}

VQ_JSON_FROM_INPUT(ExchangeRate)

namespace {

// Column numbers follow the SELECT list in latest_rate, so the two must change together. The
// record is filled only after every column has been read.
Result<ExchangeRate> map_exchange_rate_row(const db::Statement& st) {
  auto id = st.get_int64(0);
  if (!id) return fail(id.error());
  auto f = st.get_text(1);
  if (!f) return fail(f.error());
  auto t = st.get_text(2);
  if (!t) return fail(t.error());
  auto rate = st.get_real(3);
  if (!rate) return fail(rate.error());
  auto eff = st.get_text(4);
  if (!eff) return fail(eff.error());
  auto source = st.get_text(5);
  if (!source) return fail(source.error());
  auto created = st.get_opt_text(6);
  if (!created) return fail(created.error());
  ExchangeRate r;
  r.id = *id;
  r.from_currency_code = std::move(*f);
  r.to_currency_code = std::move(*t);
  r.rate = *rate;
  r.effective_date = std::move(*eff);
  r.source = std::move(*source);
  r.created_at = std::move(*created);
  return r;
}

// The latest rate of the ordered pair effective on or before the date, if there is one. A rate
// that cannot be read is a failure, not a missing rate.
Result<std::optional<ExchangeRate>> latest_rate(db::Connection& c, std::string_view from,
                                                std::string_view to, std::string_view date) {
  // Dates are compared as text, which matches date order for YYYY-MM-DD. With rates dated
  // 2024-01-01 and 2024-03-01, a look-up for 2024-02-15 gets the January one.
  return db::query_one(
      c,
      "SELECT id, from_currency_code, to_currency_code, rate, effective_date, source, created_at "
      "FROM exchange_rates WHERE from_currency_code = ?1 AND to_currency_code = ?2 "
      "AND effective_date <= ?3 ORDER BY effective_date DESC LIMIT 1",
      map_exchange_rate_row, from, to, date);
}

}  // namespace

Result<ExchangeRate> find_exchange_rate_for_date(db::Database& db, std::string_view from,
                                                 std::string_view to, std::string_view date) {
  // Held across both look-ups, so the pair and its reverse are read from the same state of the
  // table.
  auto c = db.lock();
  // Case matters here, unlike in is_home_currency: "usd" to "USD" goes on to the table.
  if (from == to) {
    ExchangeRate r;
    r.from_currency_code = std::string(from);
    r.to_currency_code = std::string(to);
    r.rate = 1.0;
    r.effective_date = std::string(date);
    r.source = "identity";
    return r;
  }
  auto direct = latest_rate(c, from, to, date);
  if (!direct) return fail(direct.error());
  // The first dereference opens the Result, the second the optional. A direct rate wins even when
  // the reversed pair has a later one.
  if (*direct) return std::move(**direct);
  auto stored_reverse = latest_rate(c, to, from, date);
  if (!stored_reverse) return fail(stored_reverse.error());
  if (auto& reverse = *stored_reverse) {
    ExchangeRate r;
    // The id and created_at stay those of the stored reversed row. If only USD to EUR at 0.8 is
    // stored, EUR to USD comes back as 1 / 0.8 = 1.25.
    r.id = reverse->id;
    r.from_currency_code = std::string(from);
    r.to_currency_code = std::string(to);
    // A stored zero has no inverse; 0 keeps it an unusable rate for the callers (which refuse
    // or ignore a rate not above zero) instead of an infinite one that they would accept.
    r.rate = reverse->rate != 0 ? 1.0 / reverse->rate : 0.0;
    r.effective_date = std::move(reverse->effective_date);
    r.source = "inverse:" + reverse->source;
    r.created_at = std::move(reverse->created_at);
    return r;
  }
  return fail(AppError::not_found(
      fmt::format("No exchange rate found for {} to {} on or before {}", from, to, date)));
}

std::string get_home_currency_code(db::Database& db) {
  auto settings = company_settings_service::load_company_settings(db);
  // A blank code would make every document look foreign to the company's own currency.
  if (!settings || validation_service::trim_white_space(settings->currency_code).empty())
    return "USD";
  // Trimming served the blank test alone; the code is returned as stored.
  return std::move(settings->currency_code);
}

bool is_home_currency(std::string_view code, std::string_view home) {
  if (unicode::trim_white_space(code).empty()) return true;
  // Folding by hand keeps the result independent of the locale, and characters outside A to Z must
  // match exactly.
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  return std::ranges::equal(code, home, [&](char a, char b) { return lower(a) == lower(b); });
}

Result<double> require_usable_exchange_rate(double rate, std::string_view label) {
  // Infinity is above zero, so the comparison alone would let it through; NaN fails both tests.
  if (std::isfinite(rate) && rate > 0) return rate;
  return fail(AppError::validation(
      fmt::format("{} has no usable exchange rate ({}), so it cannot be posted.", label,
                  unicode::plain_number(rate))));
}

}  // namespace velquorn::currency_service
