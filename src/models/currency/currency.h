#pragma once
// Currencies and exchange rates: one currency, one dated rate, the lists' rows and filters, and
// an amount converted.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One dated rate: on and after effective_date one unit of from_currency_code is worth `rate`
// units of to_currency_code.
struct ExchangeRate {
  std::optional<std::int64_t> id;  // absent for the identity answer
  std::string from_currency_code;
  std::string to_currency_code;
  double rate = 0;
  Date effective_date;  // "YYYY-MM-DD"
  std::string source;          // "manual", "api", "bank", "identity", "inverse:manual", ...
  std::optional<std::string> created_at;
};
// All seven keys in order; an absent id or created_at, and a rate that is not a finite number,
// are written as null. Read from an object with the five required keys (id and created_at may be
// absent or null, other keys are ignored), or an array of the seven values in order. Rows by
// position, in declaration order.
VQ_RECORD(ExchangeRate, by_position,
          VQ_OPT(id), VQ_REQ(from_currency_code), VQ_REQ(to_currency_code), VQ_REQ(rate),
          VQ_REQ(effective_date), VQ_REQ(source), VQ_OPT(created_at));

// One currency. `code` is stored upper-case; other records name a currency by its code alone.
struct Currency {
  std::optional<std::int64_t> id;
  std::string code;
  std::string name;
  std::string symbol;
  std::int32_t decimal_places = 2;
  bool is_active = true;
  std::optional<std::string> created_at;
};
// code, name, symbol, decimal_places and is_active required; id and created_at may be absent or
// null; other keys are ignored. Rows by position, in declaration order; is_active is true only
// for the stored 1.
VQ_RECORD(Currency, by_position,
          VQ_OPT(id), VQ_REQ(code), VQ_REQ(name), VQ_REQ(symbol), VQ_REQ(decimal_places),
          VQ_REQ(is_active).flag64(), VQ_OPT(created_at));

struct CurrencyListRow {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::string symbol;
  std::int32_t decimal_places = 2;
  bool is_active = true;
};
VQ_REPLY(CurrencyListRow, by_position,
         VQ_OUT(id), VQ_OUT(code), VQ_OUT(name), VQ_OUT(symbol), VQ_OUT(decimal_places),
         VQ_OUT(is_active).flag64());

// `search` is matched against code and name (LIKE, its own % and _ act as wildcards).
struct CurrencyFilter {
  std::optional<std::string> search;
  std::optional<bool> is_active;
};
VQ_RECORD(CurrencyFilter, no_rows, VQ_OPT(search), VQ_OPT(is_active));

struct ExchangeRateListRow {
  std::int64_t id = 0;
  std::string from_currency_code;
  std::string to_currency_code;
  double rate = 0;
  Date effective_date;
  std::string source;
};
VQ_REPLY(ExchangeRateListRow, by_position,
         VQ_OUT(id), VQ_OUT(from_currency_code), VQ_OUT(to_currency_code), VQ_OUT(rate),
         VQ_OUT(effective_date), VQ_OUT(source));

// Every field optional; the dates bound the effective date, both ends included.
struct ExchangeRateFilter {
  std::optional<std::string> from_currency_code;
  std::optional<std::string> to_currency_code;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
};
VQ_RECORD(ExchangeRateFilter, no_rows,
          VQ_OPT(from_currency_code), VQ_OPT(to_currency_code), VQ_OPT(date_from), VQ_OPT(date_to));

// An amount converted at the rate that applies; the product is not rounded.
struct CurrencyConversion {
  std::string from_currency;
  std::string to_currency;
  double original_amount = 0;
  double converted_amount = 0;
  double rate = 0;
  Date effective_date;
};
VQ_REPLY(CurrencyConversion, no_rows,
         VQ_OUT(from_currency), VQ_OUT(to_currency), VQ_OUT(original_amount),
         VQ_OUT(converted_amount), VQ_OUT(rate), VQ_OUT(effective_date));

}  // namespace velquorn::models
